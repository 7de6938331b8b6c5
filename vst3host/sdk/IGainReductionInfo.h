#pragma once
// The publicly documented extension through which an edit controller reports
// its current gain reduction.

#include "pluginterfaces/base/funknown.h"

namespace Steinberg {
namespace Vst {

class IGainReductionInfo : public FUnknown {
public:
    virtual double PLUGIN_API getGainReductionValueInDb() = 0;
    static const FUID iid;
};
DECLARE_CLASS_IID(IGainReductionInfo, 0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198)

}  // namespace Vst
}  // namespace Steinberg
