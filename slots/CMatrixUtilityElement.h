#pragma once
// The matrix utility elements: the chain's own building blocks. A type per
// kind and variant names the process function ('Util' components) and its
// resource request; an instance keeps the coefficient image, writes its
// block from the slot's channel lists and hands it to the process code
// through its callback object. Here: the gain, copy, mixer and summer kinds.
// Main thread; the elements keep no locks (the chainer brackets changes).

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "loading/CChainerElementType.h"
#include "loading/CElementInstance.h"
#include "platform/morvalib/MCLogger.h"

class CMatrixUtilityFuncType : public CMemoryManagedElementType {
public:
    CMatrixUtilityFuncType();
    ~CMatrixUtilityFuncType() override;

    void SetDisplayName(const mvMorvaV14_0_83_84::MCFixedStringBase& name) override;
    uint64_t SetFlag(uint32_t bit, bool on) override;
    uint16_t GetRelation() const override { return m_relation; }
    MCFourCC GetAlgType() const override { return m_alg_type; }
    const CategoryList& GetCategories() const override { return m_categories; }
    const MorvaComponentInfo& GetComponentInfo() const override { return m_info; }
    const SDSPReqRes& GetDSPResourcesReq() const override { return m_request; }
    SDSPReqRes& GetDSPResourcesReqForUpdate() override { return m_request; }
    virtual MorvaComponentInfo& GetMutableComponentInfo() { return m_info; }

    int32_t GetVariant() const noexcept { return m_variant; }
    const mvMorvaV14_0_83_84::MCFixedString<63>& GetDisplayName() const noexcept { return m_display_name; }

protected:
    struct MSRequest {
        int32_t states, coefs, inputs, outputs;
        int32_t scratchWords;  // one 'MEMX' buffer of this many words; 0 for none
    };
    // code 0 leaves the sub-type unset, a null name leaves it empty.
    void SetIdentity(int32_t variant, uint32_t code, const char* name, const MSRequest& request);
    void SetRequest(const MSRequest& request);
    // Replaces the external buffer list; each: words, count value, alignment.
    struct MSBuffer {
        int32_t words, accesses, align;
    };
    void SetBuffers(std::initializer_list<MSBuffer> buffers);

public:
    uint32_t GetExtension() const noexcept { return m_extension; }
    uint8_t GetFlagByte() const noexcept { return m_flag_byte; }

protected:
    uint32_t m_extension = 0;
    uint8_t m_flag_byte = 0;
    // Whatever escapes the creation of an instance makes it null.
    template <class T>
    CElementInstance* CreateUtilityInstance(intptr_t a1, intptr_t a2) noexcept
    {
        try {
            return CreateElementInstance<T>(this, a1, a2);
        } catch (...) {
            MORVA_LOG(error, "utility instance not made: unknown exception");
            return nullptr;
        }
    }

private:
    MorvaComponentInfo m_info;
    MCFourCC m_alg_type{MCFourCC::kUnknown};
    uint16_t m_relation = 0;
    int32_t m_variant = 0;
    int32_t m_extra_words = 4;
    SDSPReqRes m_request;
    CategoryList m_categories;
    mvMorvaV14_0_83_84::MCFixedString<63> m_display_name;
    uint64_t m_flag_word = 0;
};

class CMatrixUtilityFuncInstance : public CMemoryManagedElementInstance {
public:
    using SProcessMemoryResult = mvMorvaV14_0_83_84::ProcessMemory::SProcessMemoryResult;

    ~CMatrixUtilityFuncInstance() override;

    void* LoadProcessFunction() override;
    bool IsUtilityElement() const override { return true; }
    bool IsGlobalBypass() override { return m_bypass != 0; }
    int32_t InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t rate, void* extra) override;
    int32_t AllocateProcessMemory() override;
    const SElementIOSummary* GetIOSummary(int32_t* out) override;
    int32_t GetDrawInstructions(MCStMemObj&) override { return 0; }
    int32_t GetDrawInstructionsForControl(MCStMemObj&, size_t) override { return 0; }
    int32_t ReadChildFlags() override;
    int32_t RefreshExternalBuffers() override { return UpdateExternalBuffers(); }
    int32_t UpdateAlg() override;
    // The callback's descriptor of the block travels in *out.
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    // Writes the kind's whole block into the image; with send, hands the
    // active words over. The descriptor, or 0.
    virtual intptr_t WriteCoefficients(bool send);

    const SProcessMemoryResult& GetProcessMemoryResult() const noexcept { return m_pm_result; }
    const std::vector<uint8_t>& GetCoefficientImage() const noexcept { return m_image; }

protected:
    // Word i of the block (from the coefficient record's first word); a word
    // past the image is not written.
    void PutInteger(uint32_t word, int32_t value);
    void PutReal(uint32_t word, double value);
    // Words 0..7 take smoothing^1 .. smoothing^8, words 8..15 smoothing^8.
    void PutSmoothingPowers(double smoothing);
    // The descriptor of `count` words of the image from the first, filled; 0
    // when the image is unsized, the first word is below 0 or the callback
    // gives none. Copies no more than the image holds.
    intptr_t SendWords(uint32_t count);
    // Inputs that feed one output; 0 for an element without outputs.
    uint32_t InputsPerOutput() const;

    // A descriptor from the callback for a memory request record (0 for none).
    intptr_t RequestWords(int32_t space, int32_t second, int32_t third, int64_t buffer, int32_t first, uint32_t count);
    // `count` state words from the first; second 2 asks for them to be read back.
    intptr_t RequestStates(uint32_t count, int32_t second = 0);
    static uint8_t* DescriptorWords(intptr_t descriptor);
    static uint32_t DescriptorCount(intptr_t descriptor);
    intptr_t Chain(intptr_t a, intptr_t b);
    // NotifyHost0 then NotifyHost4, also for a null descriptor.
    void HandOver(intptr_t descriptor);
    // Through the callback's conversion functions; each returns the bytes it moved.
    int32_t WriteRealAt(double value, uint8_t* at) const;
    int32_t WriteIntegerAt(int32_t value, uint8_t* at) const;
    int32_t ReadRealAt(const uint8_t* at, double& value) const;
    uint32_t Step(int32_t bytes) const;
    // Zeroes the first word of the first external buffer (as X and/or Y
    // memory by its space); the chained descriptors, not yet handed over.
    intptr_t ZeroFirstExternalWord();
    // The type's per-kind value (line length, maximum fade) and flag byte.
    uint32_t TypeExtension() const;

    std::vector<uint8_t> m_image;
    void* m_conversions[8] = {};
    uint32_t m_word_size = 4;
    SProcessMemoryResult m_pm_result;
};

// --- gain ---

class CMatrixGainType : public CMatrixUtilityFuncType {
public:
    int32_t InitComponentInfo(int32_t variant);
    // n channels: 0 states, 3n + 1 coefficient words, n in, n out.
    int32_t RequestResources(uint32_t channels);
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixUtilityGainBase : public CMatrixUtilityFuncInstance {
public:
    virtual void SetGain(double gain, uint32_t index) = 0;
    virtual intptr_t WriteGainCoefficients(bool send) = 0;
};

class CMatrixGainInstance : public CMatrixUtilityGainBase {
public:
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    intptr_t WriteCoefficients(bool send) override { return WriteGainCoefficients(send); }
    // Linear; an index at or past the input count changes nothing.
    void SetGain(double gain, uint32_t index) override;
    intptr_t WriteGainCoefficients(bool send) override;

private:
    std::vector<double> m_gains;
};

// --- copy ---

class CMatrixCopyType : public CMatrixUtilityFuncType {
public:
    int32_t InitComponentInfo(int32_t variant);
    int32_t RequestResources(uint32_t channels);
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixCopyInstance : public CMatrixUtilityFuncInstance {
public:
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    intptr_t WriteCopyCoefficients(bool send);
};

// --- mixer ---

class CMatrixMixerType : public CMatrixUtilityFuncType {
public:
    int32_t InitComponentInfo(int32_t variant);
    // p inputs per output, o outputs, scratch size e.
    int32_t RequestResources(uint32_t perOutput, uint32_t outputs, uint32_t scratch);
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixMixerInstance : public CMatrixUtilityFuncInstance {
public:
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    intptr_t WriteCoefficients(bool send) override;

private:
    std::vector<double> m_gains;
    uint32_t m_inputs_per_output = 0;
    double m_master_gain = 1.0;
};

// --- summer ---

class CMatrixSummerType : public CMatrixUtilityFuncType {
public:
    int32_t InitComponentInfo(int32_t variant);
    int32_t RequestResources(uint32_t perOutput, uint32_t outputs, uint32_t scratch);
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;
};

class CMatrixSummerInstance : public CMatrixUtilityFuncInstance {
public:
    int32_t Init(CChainerElementType* type, intptr_t a1, intptr_t a2) override;
    int32_t UpdateAlgBuf(BUFFER_HEADER** out) override;
    // One gain per output, in output order.
    virtual void SetGain(const double* gains);
    virtual intptr_t WriteGainCoefficients(bool send);

private:
    uint32_t m_inputs_per_output = 0;
    std::vector<double> m_output_gains;
};
