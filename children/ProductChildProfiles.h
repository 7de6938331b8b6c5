// Profiles of the sample children the product's presets name; one of
// PRODUCT_CHILD_GAIN, PRODUCT_CHILD_HEADPHONES, PRODUCT_CHILD_TRACKER is
// defined. Included by FamilyChild.cpp in place of its own controls.
//
// Every control that a law of the factory racks drives is heard, so that a
// render tells whether its law arrived. Each profile's ProfileLevelDb gives
// the level in dB that the process function applies (mixed with the dry
// input by "Mix", as in every child of the family):
//   ProductGain ('GNDM')        "Gain" + "Trim"                (control 129)
//   ProductHeadphones ('CVQY')  "Output" - 0.5 dB per headphone model
//                               (1 to 12) - 1.5 dB with "EQ Mode" on
//                                                    (controls 40, 41)
//   ProductTracker ('QLBL')     "Output"             (ambience, control 39)
// "Yaw" and "Active" of the tracker are read by the product, never heard.

#if defined(PRODUCT_CHILD_GAIN)
// A gain with a trim: the level heard is "Gain"; "Trim" is kept for the laws.
constexpr ControlSpec kControls[] = {
    {"Gain", -24.0, 12.0, 0, "dB", 0.0},
    {"Mix", 0.0, 100.0, 0, "%", 100.0},
    {"Trim", -12.0, 12.0, 0, "dB", 0.0},
};
inline const char* StepName(uint32_t, int32_t) { return ""; }
constexpr const char* kMeterNames[] = {"Out L", "Out R"};
inline double ProfileLevelDb(const double* real) { return real[0] + real[2]; }

#elif defined(PRODUCT_CHILD_HEADPHONES)
// A headphone model: state 0 is no model, 1 to 12 the models.
constexpr ControlSpec kControls[] = {
    {"Output", -24.0, 12.0, 0, "dB", 0.0},
    {"Mix", 0.0, 100.0, 0, "%", 100.0},
    {"Headphone", 0.0, 12.0, 13, "", 0.0},
    {"EQ Mode", 0.0, 1.0, 2, "", 0.0},
};
constexpr const char* kHeadphoneNames[] = {"- None -",
                                           "Audeze EL-8 Closed-Back",
                                           "Audeze iSINE20",
                                           "Audeze SINE",
                                           "AudioTechnica ATH-M50x",
                                           "AKG K-702",
                                           "Beyerdynamic DT-880 (250ohm)",
                                           "Beyerdynamic DT-990 (250ohm)",
                                           "Sennheiser HD-280 Pro",
                                           "Sennheiser HD-600",
                                           "Sennheiser HD-800",
                                           "Shure SRH-440",
                                           "Sony MDR-7506"};
constexpr const char* kOffOn[] = {"Off", "On"};
inline const char* StepName(uint32_t index, int32_t step) { return index == 2 ? kHeadphoneNames[step] : kOffOn[step]; }
constexpr const char* kMeterNames[] = {"Out L", "Out R"};
constexpr double kHeadphoneModelDb = -0.5;
constexpr double kEQModeOnDb = -1.5;
inline double ProfileLevelDb(const double* real) { return real[0] + kHeadphoneModelDb * real[2] + kEQModeOnDb * real[3]; }

#elif defined(PRODUCT_CHILD_TRACKER)
// A head tracker: its yaw in degrees and whether a device is tracking.
constexpr ControlSpec kControls[] = {
    {"Output", -24.0, 12.0, 0, "dB", 0.0},
    {"Mix", 0.0, 100.0, 0, "%", 100.0},
    {"Yaw", -180.0, 180.0, 0, "deg", 0.0},
    {"Active", 0.0, 1.0, 2, "", 0.0},
};
constexpr const char* kOffOn[] = {"Off", "On"};
inline const char* StepName(uint32_t, int32_t step) { return kOffOn[step]; }
constexpr const char* kMeterNames[] = {"Yaw"};
inline double ProfileLevelDb(const double* real) { return real[0]; }

#else
#error "a product child profile is required"
#endif
