// Interface ids a host needs that the SDK's own id files leave out.

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace Steinberg {
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
DEF_CLASS_IID(IPlugViewContentScaleSupport)
}  // namespace Steinberg

#include "vst3host/sdk/IGainReductionInfo.h"

namespace Steinberg {
namespace Vst {
DEF_CLASS_IID(IGainReductionInfo)
}  // namespace Vst
}  // namespace Steinberg
