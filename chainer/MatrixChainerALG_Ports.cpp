// The matrix chainer's ports (numbering and the offsets a host chainer
// sets) and its file choice. Main thread.

#include "chainer/MatrixChainerALG.h"
#include "framework/MCGetUserTextCreateOpts.h"
#include "framework/StartupConstants.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/FileSystemDialogs.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// What the process code expects in the second word of every chainer port.
constexpr int32_t kChainerPortStreamWord = 16;

}  // namespace

int32_t MatrixChainerALG::InitIOStreams()
{
    UpdateIOPorts();
    return 0;
}

// Numbers the ports in one unbroken run, inputs first: with 4 inputs and 2 outputs, the inputs get
// 0 to 3 and the outputs 4 and 5. Whole records are rewritten, so an offset set through one of the
// SetChainer...Offset methods is lost here and has to be set again afterwards.
void MatrixChainerALG::UpdateIOPorts()
{
    MCIOPortRecord* inputs = GetPointerToInputs();
    MCIOPortRecord* outputs = GetPointerToOutputs();
    const uint32_t numInputs = GetNumInputPorts();
    for (uint32_t i = 0; i < numInputs; ++i)
        inputs[i] = {static_cast<int32_t>(i), kChainerPortStreamWord};
    for (uint32_t k = 0; k < GetNumOutputPorts(); ++k)
        outputs[k] = {static_cast<int32_t>(numInputs + k), kChainerPortStreamWord};
}

int32_t MatrixChainerALG::SetChainerInputsOffset(int32_t offset, uint32_t port)
{
    // The first limit keeps side-chain ports out of this call, the second keeps the index inside
    // the port array.
    if (port >= GetChainerMainInputsCount() || port >= GetNumInputPorts())
        return -1;
    GetPointerToInputs()[port].m_channel = offset;
    return 0;
}

int32_t MatrixChainerALG::SetChainerOutputsOffset(int32_t offset, uint32_t port)
{
    if (port >= GetChainerNumOutputs() || port >= GetNumOutputPorts())
        return -1;
    GetPointerToOutputs()[port].m_channel = offset;
    return 0;
}

int32_t MatrixChainerALG::SetChainerSideChainOffset(int32_t offset, uint32_t port)
{
    // Side-chain ports sit behind the main inputs: with 2 main inputs, side-chain port 1 is record
    // 3. The sum is 64 bits wide so that a huge port number cannot wrap round to a valid record.
    const uint64_t at = uint64_t{GetChainerMainInputsCount()} + port;
    if (port >= GetNumSideChainInputs() || at >= GetNumInputPorts())
        return -1;
    GetPointerToInputs()[at].m_channel = offset;
    return 0;
}

bool MatrixChainerALG::BrowseForFile(FM::MCStPath& path)
{
    const CStandardGUI_X* gui = GetGUIPtr("Primary");
    const FM::MCFileSystemObjectReply reply =
        FM::SelectFileSystemObjectDialog(gui != nullptr ? gui->GetPluginView() : nullptr,
                                         FM::kSelectFiles | FM::kSelectExisting, {kXMLFileType}, "Open");
    if (!reply.IsValid())
        return false;
    // Written only after a valid reply, so a cancelled dialog leaves the caller's path as it was.
    path = reply.GetPath();
    return true;
}

int32_t MatrixChainerALG::AskForFile()
{
    FM::MCStPath path;
    return BrowseForFile(path) ? 0 : PluginViewManager::kDialogCancelled;
}
