#include "platform/shell/MShellCommands.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/API3CallParams.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/shell/MShellDraw.h"

namespace mvMorvaV14_0_83_84 {

namespace {

using nlohmann::json;

constexpr uint64_t kMaxFileRead = 256u << 20;
constexpr uint32_t kChunkType = MCFourCC("XPst");
constexpr uint32_t kMeterCountKey = MCFourCC("Metr");

// Thrown inside a command, turned into its result line by Run.
struct CommandFailure {
    int32_t rc;
    std::string error;
};

[[noreturn]] void Fail(int32_t rc, std::string error)
{
    throw CommandFailure{rc, std::move(error)};
}

std::string Trim(std::string_view s)
{
    const char* blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(blanks);
    return std::string(s.substr(first, last - first + 1));
}

std::vector<std::string> Words(const std::string& args)
{
    std::istringstream in(args);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

int64_t ParseInteger(const std::string& text, int64_t min, int64_t max, const char* what)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < min || value > max)
        Fail(MShellCommands::kBadCommand, std::string("bad ") + what + ": " + text);
    return value;
}

double ParseReal(const std::string& text, const char* what)
{
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        Fail(MShellCommands::kBadCommand, std::string("bad ") + what + ": " + text);
    return value;
}

template <typename F>
F* Need(F* function, const char* name)
{
    if (function == nullptr)
        Fail(MShellCommands::kNotExported, std::string("the module does not export ") + name);
    return function;
}
#define MP_NEED(exports, name) Need((exports).name, #name)

void NoArguments(const std::string& name, const std::string& args)
{
    if (!args.empty())
        Fail(MShellCommands::kBadCommand, name + " takes no argument");
}

std::string NeedText(const std::string& name, const std::string& args, const char* what)
{
    if (args.empty())
        Fail(MShellCommands::kBadCommand, name + " needs " + what);
    return args;
}

// Bytes a module handed back in a memory block, bounded.
std::string BlockText(const Utils::MCStMemObj& block)
{
    if (block.Data() == nullptr || block.Size() == 0)
        return {};
    const uint64_t size = std::min<uint64_t>(block.Size(), MShellCommands::kMaxTextRead);
    return std::string(reinterpret_cast<const char*>(block.Data()), size);
}

void WriteFile(const std::string& path, const Utils::MCStMemObj& block)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out && block.Data() != nullptr && block.Size() > 0)
        out.write(reinterpret_cast<const char*>(block.Data()), static_cast<std::streamsize>(block.Size()));
    if (!out)
        Fail(MShellCommands::kBadCommand, "cannot write " + path);
}

std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(MShellCommands::kBadCommand, "cannot read " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileRead)
        Fail(MShellCommands::kBadCommand, "cannot read " + path);
    in.seekg(0);
    std::vector<char> bytes(static_cast<size_t>(size));
    in.read(bytes.data(), size);
    if (in.gcount() != size)
        Fail(MShellCommands::kBadCommand, "cannot read " + path);
    return bytes;
}

int32_t FirstFailure(std::initializer_list<int32_t> codes)
{
    for (int32_t c : codes)
        if (c != 0)
            return c;
    return 0;
}

}  // namespace

std::vector<std::string> MShellCommands::Split(std::string_view script)
{
    std::vector<std::string> commands;
    std::string current;
    int depth = 0;
    bool inQuote = false;
    bool escaped = false;
    auto cut = [&] {
        std::string c = Trim(current);
        if (!c.empty())
            commands.push_back(std::move(c));
        current.clear();
        depth = 0;
        inQuote = false;
        escaped = false;
    };
    for (char ch : script) {
        // A line end always ends a command, so one unbalanced brace cannot
        // swallow the rest of a script.
        if (ch == '\n') {
            cut();
            continue;
        }
        if (inQuote) {
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                inQuote = false;
        } else if (ch == '"') {
            inQuote = true;
        } else if (ch == '{' || ch == '[') {
            ++depth;
        } else if ((ch == '}' || ch == ']') && depth > 0) {
            --depth;
        } else if (ch == ';' && depth == 0) {
            cut();
            continue;
        }
        current += ch;
    }
    cut();
    return commands;
}

std::string MShellCommands::Dump(const json& result)
{
    return result.dump(-1, ' ', false, json::error_handler_t::replace);
}

json MShellCommands::Run(std::string_view command)
{
    const std::string line = Trim(command);
    if (line.empty())
        return json();
    const size_t space = line.find_first_of(" \t");
    const std::string name = line.substr(0, space);
    const std::string args = space == std::string::npos ? std::string() : Trim(line.substr(space));
    try {
        json result = RunChecked(name, args);
        json out = {{"cmd", name}};
        out.update(result);
        return out;
    } catch (const CommandFailure& f) {
        return {{"cmd", name}, {"rc", f.rc}, {"error", f.error}};
    } catch (const std::exception& e) {
        return {{"cmd", name}, {"rc", kBadCommand}, {"error", std::string("shell error: ") + e.what()}};
    } catch (...) {
        return {{"cmd", name}, {"rc", kBadCommand}, {"error", "shell error"}};
    }
}

json MShellCommands::RunChecked(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    auto needInstance = [&] {
        if (!m_host.IsCreated())
            Fail(kBadCommand, "no instance: run create first");
    };
    auto needGui = [&] {
        needInstance();
        if (!m_host.IsGuiCreated())
            Fail(kBadCommand, "no GUI: run gui-create first");
    };

    // --- instance life cycle ---
    if (name == "create") {
        NoArguments(name, args);
        if (m_host.IsCreated())
            Fail(kBadCommand, "the instance exists already");
        const int32_t rc = MP_NEED(e, MP_CreateInstance)(inst);
        m_host.SetCreated(rc == 0);
        return {{"rc", rc}};
    }
    if (name == "delete") {
        NoArguments(name, args);
        // Deleting an empty record is part of the interface (it only detaches
        // the algorithm's resources), so it is sent even without an instance.
        auto deleteInstance = MP_NEED(e, MP_DeleteInstance);
        // The plug-in expects its GUI gone before its instance.
        if (m_host.IsGuiCreated() && e.MP_DisposeGUI)
            e.MP_DisposeGUI(inst);
        m_host.SetGuiCreated(false);
        const int32_t rc = deleteInstance(inst);
        m_host.SetCreated(false);
        return {{"rc", rc}};
    }
    if (name == "init") {
        NoArguments(name, args);
        needInstance();
        const int32_t rc = MP_NEED(e, MP_InitAlgToHardware)(inst, &MShellHost::HostCallback, m_host.Refcon(),
                                                            m_host.SampleRate());
        return {{"rc", rc}};
    }
    if (name == "rate") {
        const auto words = Words(args);
        if (words.size() != 1)
            Fail(kBadCommand, "rate needs HZ");
        const int32_t rate = static_cast<int32_t>(ParseInteger(words[0], 1, std::numeric_limits<int32_t>::max(), "rate"));
        needInstance();
        auto change = MP_NEED(e, MP_ChangeSampleRate);
        m_host.SetSampleRate(rate);
        return {{"rc", change(inst, rate)}};
    }
    if (name == "setup") {
        if (args != "A" && args != "B")
            Fail(kBadCommand, "setup needs A or B");
        needInstance();
        const MCFourCC code(args == "A" ? "setA" : "setB");
        return {{"rc", MP_NEED(e, MP_SetActiveSetupType)(inst, code)}};
    }
    if (name == "bypass") {
        if (args != "on" && args != "off")
            Fail(kBadCommand, "bypass needs on or off");
        needInstance();
        return {{"rc", MP_NEED(e, MP_SetBypass)(inst, args == "on")}};
    }
    if (name == "idle") {
        const auto words = Words(args);
        if (words.size() > 1)
            Fail(kBadCommand, "idle takes at most one count");
        const int calls = words.empty() ? 1 : static_cast<int>(ParseInteger(words[0], 1, kMaxIdleCalls, "count"));
        needInstance();
        auto idle = MP_NEED(e, MP_DoIdleAlg);
        int32_t rc = 0;
        for (int i = 0; i < calls; ++i) {
            const int32_t r = idle(inst);
            if (rc == 0)
                rc = r;
        }
        return {{"rc", rc}};
    }

    // --- text commands and JSON-RPC ---
    if (name == "text") {
        const std::string doc = NeedText(name, args, "a document");
        needInstance();
        return {{"rc", MP_NEED(e, MP_TextCommand)(inst, doc.c_str())}};
    }
    if (name == "text-reply") {
        const std::string doc = NeedText(name, args, "a document");
        needInstance();
        Utils::MCStMemObj reply;
        const int32_t rc = MP_NEED(e, MP_TextCommandWithReply)(inst, doc.c_str(), &reply);
        return {{"rc", rc}, {"reply", BlockText(reply)}};
    }
    if (name == "rpc") {
        const std::string request = NeedText(name, args, "a JSON request");
        needInstance();
        auto api3 = MP_NEED(e, MP_PluginAPI3);
        std::vector<char> buffer(kReplyBufferSize, '\0');
        API3CallParams call;
        call.m_instance = &inst;
        call.m_request_c_str = request.c_str();
        call.m_reply_c_str = buffer.data();
        call.m_reply_capacity = static_cast<uint32_t>(buffer.size());
        const int32_t rc = api3(&call);
        std::string reply(buffer.data(), strnlen(buffer.data(), buffer.size()));
        if (reply.empty())
            reply = BlockText(call.m_mem_obj);
        return {{"rc", rc}, {"reply", reply}};
    }

    // --- controls ---
    if (name == "set") {
        const auto words = Words(args);
        if (words.size() != 2)
            Fail(kBadCommand, "set needs CONTROL VALUE");
        const auto control =
            static_cast<unsigned>(ParseInteger(words[0], 0, std::numeric_limits<int32_t>::max(), "control"));
        const double value = ParseReal(words[1], "value");
        needInstance();
        return {{"rc", MP_NEED(e, MP_SetControllerValue)(inst, control, value)}};
    }
    if (name == "get") {
        const auto words = Words(args);
        if (words.size() != 1)
            Fail(kBadCommand, "get needs CONTROL");
        const auto control =
            static_cast<int>(ParseInteger(words[0], 0, std::numeric_limits<int32_t>::max(), "control"));
        needInstance();
        auto getState = MP_NEED(e, MP_GetControlState);
        auto translate = MP_NEED(e, MP_TranslateController);
        auto valueString = MP_NEED(e, MP_GetParamValueString);
        double state = 0.0;
        const int32_t rcState = getState(inst, control, state);
        char text[256] = {};
        const int32_t rcText = translate(inst, static_cast<unsigned>(control), state, text, sizeof text - 1);
        text[sizeof text - 1] = '\0';
        MCFixedString<255> value;
        const int32_t rcValue = valueString(inst, control, value);
        json out = {{"rc", FirstFailure({rcState, rcText, rcValue})},
                    {"text", std::string(text, strnlen(text, sizeof text))},
                    {"value", std::string(value.c_str(), strnlen(value.c_str(), value.Capacity() + 1))}};
        out["state"] = std::isfinite(state) ? json(state) : json();
        return out;
    }

    // --- state ---
    if (name == "chunk-get") {
        const std::string path = NeedText(name, args, "a FILE");
        needInstance();
        Utils::MCStMemObj chunk;
        const int32_t rc = MP_NEED(e, MP_GetChunk)(inst, kChunkType, chunk, false);
        if (rc != 0)
            return {{"rc", rc}, {"bytes", 0}};
        WriteFile(path, chunk);
        return {{"rc", rc}, {"bytes", chunk.Size()}};
    }
    if (name == "chunk-set") {
        const std::string path = NeedText(name, args, "a FILE");
        needInstance();
        auto setChunk = MP_NEED(e, MP_SetChunk);
        const std::vector<char> bytes = ReadFile(path);
        const Utils::MCStConstMemObj chunk(bytes.data(), bytes.size());
        return {{"rc", setChunk(inst, kChunkType, chunk)}};
    }

    // --- meters ---
    if (name == "meters") {
        NoArguments(name, args);
        needInstance();
        auto getCount = MP_NEED(e, MP_GetPluginInfo_uint32_t);
        auto getValue = MP_NEED(e, MP_MetersGetValue);
        int32_t rc = e.MP_MetersReadFromDSP ? e.MP_MetersReadFromDSP(inst) : 0;
        unsigned count = 0;
        const int32_t rcCount = getCount(inst, kMeterCountKey, count, 0);
        json values = json::array();
        if (rcCount != 0)
            return {{"rc", rcCount}, {"values", values}};
        if (count > kMaxMeters)
            Fail(kBadCommand, "the module reports " + std::to_string(count) + " meters");
        for (unsigned i = 0; i < count; ++i) {
            double value = 0.0;
            int clip = 0;
            const int32_t r = getValue(inst, i, &value, &clip);
            if (rc == 0)
                rc = r;
            values.push_back({{"value", std::isfinite(value) ? json(value) : json()}, {"clip", clip != 0}});
        }
        return {{"rc", rc}, {"values", values}};
    }

    // --- GUI ---
    if (name == "gui-create") {
        NoArguments(name, args);
        needInstance();
        auto create = MP_NEED(e, MP_CreateGUI);
        auto init = MP_NEED(e, MP_InitGUI);
        // The GUI exists after MP_CreateGUI whatever its code says.
        const int32_t rcCreate = create(inst);
        m_host.SetGuiCreated(true);
        const int32_t rcInit = init(inst, false);
        return {{"rc", FirstFailure({rcCreate, rcInit})}};
    }
    if (name == "gui-draw") {
        const std::string path = NeedText(name, args, "a FILE");
        needGui();
        Utils::MCStMemObj draw;
        const int32_t rc = MP_NEED(e, MP_GetDrawInstructions)(inst, draw);
        if (IsDrawingPath(path))
            return GuiDrawResult(rc, draw, path, inst, e, m_host.Module().Path());
        WriteFile(path, draw);
        return {{"rc", rc}, {"bytes", draw.Size()}};
    }
    if (name == "gui-dispose") {
        NoArguments(name, args);
        needGui();
        const int32_t rc = MP_NEED(e, MP_DisposeGUI)(inst);
        m_host.SetGuiCreated(false);
        return {{"rc", rc}};
    }

    // --- what the shell saw ---
    if (name == "alerts") {
        NoArguments(name, args);
        json alerts = json::array();
        for (const auto& alert : PluginViewManager::GetAlerts())
            alerts.push_back({{"title", alert.m_title.c_str()}, {"message", alert.m_message.c_str()}});
        return {{"rc", 0}, {"alerts", alerts}};
    }
    if (name == "menu-answer") {
        const std::string answer = NeedText(name, args, "a VALUE");
        if (answer == "cancel") {
            PluginViewManager::PushAnswerCancel();
        } else {
            errno = 0;
            char* end = nullptr;
            const long long value = std::strtoll(answer.c_str(), &end, 10);
            if (*end == '\0' && errno != ERANGE)
                PluginViewManager::PushAnswerValue(value);
            else
                PluginViewManager::PushAnswerText(answer.c_str());
        }
        return {{"rc", 0}};
    }
    if (name == "callbacks") {
        NoArguments(name, args);
        json calls = json::array();
        for (const MShellHostCall& c : m_host.RecordedCalls())
            calls.push_back({{"selector", c.selector}, {"a1", c.a1}, {"a2", c.a2}, {"a3", c.a3}});
        json out = {{"rc", 0}, {"calls", calls}};
        if (const uint64_t dropped = m_host.DroppedCalls())
            out["dropped"] = dropped;
        return out;
    }
    if (name == "exports") {
        NoArguments(name, args);
        std::set<std::string> defined;
        std::string error;
        if (!ReadDefinedMPSymbols(m_host.Module().Path(), defined, error))
            Fail(kBadCommand, error);
        json missing = json::array();
        for (const auto& entry : MPExports::kNames)
            if ((entry.flags & kMPExportProduct) && defined.count(entry.name) == 0)
                missing.push_back(entry.name);
        return {{"rc", 0}, {"count", defined.size()}, {"missing", missing}};
    }

    Fail(kBadCommand, "unknown command " + name);
}

}  // namespace mvMorvaV14_0_83_84
