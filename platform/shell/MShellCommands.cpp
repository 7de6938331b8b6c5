// mp-shell's command table and help, the splitting of a script into commands, and one handler per command.

#include "platform/shell/MShellCommands.h"

#include <algorithm>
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
#include "platform/morvalib/CPresetsManager.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/shell/MShellDraw.h"
#include "platform/shell/MShellProcess.h"

namespace mvMorvaV14_0_83_84 {

namespace {

using nlohmann::json;

// The shift gives 268435456 bytes, which still fits in 32 bits. ReadFile compares a file's size
// with this before it allocates, so a huge file costs no memory.
constexpr uint64_t kMaxFileRead = 256u << 20;
// Shared by chunk-get and chunk-set: a file saved by the one goes back to the module under the
// same type. Changing it for one command alone would break that round trip.
constexpr uint32_t kChunkType = MCFourCC("XPst");
// The key with which Meters asks MP_GetPluginInfo_uint32_t how many meters there are.
constexpr uint32_t kMeterCountKey = MCFourCC("Metr");

// Thrown inside a command, turned into its result line by Run.
struct CommandFailure {
    // Goes unchanged into the "rc" of the result line, beside the codes a module returns itself.
    int32_t rc;
    std::string error;
};

// Being noreturn, it lets a function that returns a value end in a call to it, as RunChecked does.
// The exception has to stay under Run, which holds the catch for it.
[[noreturn]] void Fail(int32_t rc, std::string error) { throw CommandFailure{rc, std::move(error)}; }

// Returns its own copy, so the result may outlive the text passed in. The carriage return counts
// as a blank, which lets scripts with CRLF line ends work. Example: " a b\r" has first 1 and last
// 3, so three characters from index 1 are kept: "a b".
std::string Trim(std::string_view s)
{
    const char* blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    // Text of nothing but blanks has to leave here: substr with npos as its start would throw.
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(blanks);
    return std::string(s.substr(first, last - first + 1));
}

// Cuts at runs of white space and knows no quotes, so a value with a blank in it becomes two words
// and fails the callers' count checks.
std::vector<std::string> Words(const std::string& args)
{
    std::istringstream in(args);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Accepts a decimal integer that fills the whole text and lies in min to max, both ends included;
// anything else ends the command. For example "48000" passes, while "48k" stops at the k and is
// refused.
int64_t ParseInteger(const std::string& text, int64_t min, int64_t max, const char* what)
{
    // strtoll sets errno on overflow but never clears it, so a value left by an earlier call would
    // look like a failure here.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The empty text needs its own test: strtoll leaves end at the terminator and returns 0 for
    // it, which would otherwise pass as a valid zero.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < min || value > max)
        Fail(MShellCommands::kBadCommand, std::string("bad ") + what + ": " + text);
    return value;
}

// Follows the same rules as ParseInteger, without a range. strtod also reads "inf" and "nan", so
// the finite test is what keeps them away from the module.
double ParseReal(const std::string& text, const char* what)
{
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        Fail(MShellCommands::kBadCommand, std::string("bad ") + what + ": " + text);
    return value;
}

// Hands the pointer back unchanged, so the check and the call fit in one expression. A handler
// that needs several exports fetches them before its first call, so a missing one stops the
// command before the module has done anything.
template <typename F>
F* Need(F* function, const char* name)
{
    if (function == nullptr)
        Fail(kNotOffered, std::string("the module does not export ") + name);
    return function;
}
// The same token selects the field and, as a string, names the export in the error text, so the
// two cannot drift apart.
#define MP_NEED(exports, name) Need((exports).name, #name)

// Run has already trimmed args, so blanks after the command name do not count as an argument.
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
    // Both tests are needed before the bytes are read: a string must not be built from a null
    // pointer.
    if (block.Data() == nullptr || block.Size() == 0)
        return {};
    // The cut counts bytes and may split a multi-byte character. Dump copes with that by replacing
    // invalid UTF-8.
    const uint64_t size = std::min<uint64_t>(block.Size(), MShellCommands::kMaxTextRead);
    return std::string(reinterpret_cast<const char*>(block.Data()), size);
}

// Replaces the file's old contents even when the block is empty, which leaves a file of zero
// bytes.
void WriteFile(const std::string& path, const Utils::MCStMemObj& block)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out && block.Data() != nullptr && block.Size() > 0)
        out.write(reinterpret_cast<const char*>(block.Data()), static_cast<std::streamsize>(block.Size()));
    // One test after the write covers both a file that did not open and a write that the stream
    // reported as failed.
    if (!out)
        Fail(MShellCommands::kBadCommand, "cannot write " + path);
}

// Measures the file by seeking to its end, so path must name something seekable; a pipe is
// refused. The result holds the complete file or the command fails, so a caller never sees part of
// one.
std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(MShellCommands::kBadCommand, "cannot read " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, hence the test for a negative size. The limit has to be checked
    // before the vector below is allocated.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileRead)
        Fail(MShellCommands::kBadCommand, "cannot read " + path);
    in.seekg(0);
    std::vector<char> bytes(static_cast<size_t>(size));
    in.read(bytes.data(), size);
    // A file that shrank after it was measured would leave zero bytes at the end of the vector, so
    // a short read is an error.
    if (in.gcount() != size)
        Fail(MShellCommands::kBadCommand, "cannot read " + path);
    return bytes;
}

// Runs after the calls have been made and picks the code to report, so the list must be in call
// order. For example {0, 5, 7} gives 5.
int32_t FirstFailure(std::initializer_list<int32_t> codes)
{
    for (int32_t c : codes)
        if (c != 0)
            return c;
    return 0;
}

}  // namespace

// Dispatch in RunChecked, the text of HelpText and the reply of Help all read this table, so a new
// command needs an entry here and its handler. The argument text must be "" and not null when
// there is none, because HelpText reads its first character.
const MShellCommands::Command MShellCommands::kCommands[] = {
    // instance life cycle
    {"create", "[PRESET]", "MP_CreateInstance: makes the instance; PRESET: the preset the host says it loads into it",
     &MShellCommands::Create},
    {"delete", "", "MP_DeleteInstance (the GUI is disposed first)", &MShellCommands::Delete},
    {"init", "", "MP_InitAlgToHardware with the shell's callback and rate", &MShellCommands::Init},
    {"rate", "HZ", "MP_ChangeSampleRate; later init calls use it too", &MShellCommands::Rate},
    {"setup", "A|B", "MP_SetActiveSetupType with setA or setB", &MShellCommands::Setup},
    {"bypass", "on|off", "MP_SetBypass", &MShellCommands::Bypass},
    {"idle", "[COUNT]", "MP_DoIdleAlg COUNT times (1 to 1000000, default 1)", &MShellCommands::Idle},
    // text commands and JSON-RPC
    {"text", "DOCUMENT", "MP_TextCommand with the rest of the line (YAML or JSON)", &MShellCommands::Text},
    {"text-reply", "DOCUMENT", "MP_TextCommandWithReply; \"reply\" holds the answer", &MShellCommands::TextReply},
    {"rpc", "JSON", "MP_PluginAPI3 with the JSON-RPC request; \"reply\" holds the answer", &MShellCommands::Rpc},
    // controls
    {"set", "CONTROL VALUE", "MP_SetControllerValue", &MShellCommands::Set},
    {"get", "CONTROL", "the control's \"state\", \"text\" and \"value\"", &MShellCommands::Get},
    // state
    {"chunk-get", "FILE", "MP_GetChunk ('XPst') into FILE", &MShellCommands::ChunkGet},
    {"chunk-set", "FILE", "MP_SetChunk ('XPst') from FILE", &MShellCommands::ChunkSet},
    // meters
    {"meters", "", "every meter's \"value\" and \"clip\"", &MShellCommands::Meters},
    // audio
    {"process", "IN.wav OUT.wav [FRAMES]", "the process code over IN, FRAMES (default 512) per block, into OUT",
     &MShellCommands::Process},
    // GUI
    {"gui-create", "", "MP_CreateGUI and MP_InitGUI", &MShellCommands::GuiCreate},
    {"gui-draw", "FILE [gui=NAME]",
     "MP_GetDrawInstructions (of the GUI NAME, default Primary): FILE.png the picture, FILE.txt one instruction a "
     "line, else the bytes",
     &MShellCommands::GuiDraw},
    {"gui-dispose", "", "MP_DisposeGUI", &MShellCommands::GuiDispose},
    {"gui-event", "KIND [FIELD=VALUE ...]",
     "one event to a GUI: down, move, up, wheel, key-down, key-up, touch, activate, deactivate; fields gui, x, y, "
     "button, clicks, modifiers, key, char, dx, dy, id, phase, count",
     &MShellCommands::GuiEvent},
    // what the shell saw
    {"alerts", "", "the alerts the module raised", &MShellCommands::Alerts},
    {"menu-answer", "NUMBER|text=TEXT|TEXT|cancel",
     "queues the answer to the next menu or dialog: NUMBER a menu value, text=TEXT the text typed (numbers too)",
     &MShellCommands::MenuAnswer},
    {"callbacks", "", "the host callbacks the module made", &MShellCommands::Callbacks},
    {"info", "CODE", "MP_GetPluginInfo_int32_t of the four-character CODE: \"value\"", &MShellCommands::Info},
    {"exports", "", "the count of MP_ exports and the product exports missing", &MShellCommands::Exports},
    {"help", "", "the options, environment, commands and exit codes as one line", &MShellCommands::Help},
};

// Works on the shared host, like the handlers below; what RunProcessCommand throws is turned into
// a result line by Run.
json MShellCommands::Process(const std::string&, const std::string& args) { return RunProcessCommand(m_host, args); }

// m_events is a member, so the same object serves successive gui-event commands.
json MShellCommands::GuiEvent(const std::string&, const std::string& args) { return m_events.Run(m_host, args); }

std::span<const MShellCommands::Command> MShellCommands::Commands() { return kCommands; }

std::span<const MShellCommands::Option> MShellCommands::Options()
{
    // Must be static: the returned span points into this array after the function has ended. A
    // null value marks an option that takes none, which both help forms test for.
    static constexpr Option kOptions[] = {
        {"--module", "PATH", "the module to load (default: product/Corvane3.so of this build)"},
        {"--component", "CODE", "the four-character component code (default QHLS)"},
        {"--rate", "HZ", "the sample rate (default 48000)"},
        {"--plugins", "DIR", "the plug-ins folder children are found in (sets MORVA_PLUGINS)"},
        {"-c", "COMMANDS", "run COMMANDS, separated by ';' or line ends, in place of standard input"},
        {"--help", nullptr, "print this help and exit"},
    };
    return kOptions;
}

std::span<const MShellCommands::EnvironmentVariable> MShellCommands::Environment()
{
    // Only absolute paths are taken from the folder variables.
    static constexpr EnvironmentVariable kVariables[] = {
        {"MORVA_HOME", "the user root: System/, Diagnostics/ and Data/ (default $XDG_DATA_HOME/Morva)"},
        {"MORVA_CACHE", "the cache root: the component-details cache (default $XDG_CACHE_HOME/Morva)"},
        {"MORVA_PLUGINS", "the plug-ins folder discovery scans (default Plugins/ beside the module)"},
        {"MORVA_LOG_LEVEL", "error, warning, info or trace, or 0 to 3 (default warning); records go to stderr"},
        {"MORVA_TRACE_LEVEL", "0 to 3: how much the plug-in scan traces (default 0)"},
        {"XDG_DATA_HOME", "the user root's parent when MORVA_HOME is unset (default $HOME/.local/share)"},
        {"XDG_CACHE_HOME", "the cache root's parent when MORVA_CACHE is unset (default $HOME/.cache)"},
        {"HOME", "the last fallback of both roots"},
    };
    return kVariables;
}

std::span<const MShellCommands::ExitCode> MShellCommands::ExitCodes()
{
    static constexpr ExitCode kCodes[] = {
        {kExitOk, "the commands ran (each command's own result is its \"rc\"), or --help"},
        {kExitNoModule, "the module did not load"},
        {kExitBadUsage, "a bad option, an unreadable script, or an error of the shell itself"},
    };
    return kCodes;
}

// Compares the whole name, so "--rate" is found but "--rate=48000" is not. The pointer leads into
// the static table and stays valid; null means there is no such option.
const MShellCommands::Option* MShellCommands::FindOption(std::string_view name)
{
    for (const Option& o : Options())
        if (name == o.name)
            return &o;
    return nullptr;
}

// Builds the text from the same tables the commands run from, so an entry added there shows up
// here without further work.
std::string MShellCommands::HelpText()
{
    auto column = [](std::string left, size_t width) {
        // At least two blanks follow the left part even when it is too long for the column. For
        // example "gui-event KIND [FIELD=VALUE ...]" has 32 characters, so in a column of 32 it is
        // widened to 34 and its description starts two places later.
        left.resize(std::max(width, left.size() + 2), ' ');
        return left;
    };
    std::string text =
        "usage: mp-shell [OPTIONS] [-c 'CMD; CMD' | SCRIPT]\n\n"
        "Drives one plug-in module through its exports. Commands come from -c, the SCRIPT file or\n"
        "standard input, cut at line ends and at ';' outside brackets and double quotes. Each prints\n"
        "one JSON line with \"cmd\" and \"rc\" (0 or the module's own code; " +
        std::to_string(kBadCommand) + " the shell refused the\ncommand, " + std::to_string(kNotOffered) +
        " the module lacks the export it calls) and \"error\" when it failed.\n"
        "\noptions:\n";
    for (const Option& o : Options())
        text +=
            "  " + column(std::string(o.name) + (o.value ? std::string(" ") + o.value : ""), 22) + o.description + "\n";
    text += "  " + column("SCRIPT", 22) + "run the commands of this file\n\nenvironment:\n";
    for (const EnvironmentVariable& v : Environment())
        text += "  " + column(v.name, 22) + v.description + "\n";
    text += "\ncommands:\n";
    // A command without arguments has an empty text here, not a null one as options do, so the
    // first character is tested instead of the pointer.
    for (const Command& c : Commands())
        text += "  " + column(std::string(c.name) + (*c.arguments ? std::string(" ") + c.arguments : ""), 32) +
                c.description + "\n";
    text += "\nexit codes:\n";
    for (const ExitCode& x : ExitCodes())
        text += "  " + column(std::to_string(x.code), 4) + x.meaning + "\n";
    return text;
}

// Works in two steps. The first scan runs to a separator or the line end, tracking brackets and
// quotes. If something is still open there, a second scan looks for an earlier ';' to cut at, so
// one broken command does not take the rest of its line with it. The pieces are copies and do not
// depend on script.
std::vector<MShellCommandText> MShellCommands::Split(std::string_view script)
{
    std::vector<MShellCommandText> commands;
    // Pieces that are blank after trimming are dropped, so ";;" and empty lines yield no command.
    auto push = [&](std::string_view text, bool balanced) {
        std::string c = Trim(text);
        if (!c.empty())
            commands.push_back({std::move(c), balanced});
    };
    // Braces and square brackets share one depth counter. Their kinds are not matched against each
    // other, so "{]" counts as balanced here and is left to whoever parses the JSON.
    auto isOpen = [](char ch) { return ch == '{' || ch == '['; };
    auto isClose = [](char ch) { return ch == '}' || ch == ']'; };
    const size_t n = script.size();
    size_t pos = 0;
    while (pos < n) {
        // The state starts afresh for each command, so an open bracket or quote has no effect on
        // the next one.
        int depth = 0;
        bool inQuote = false;
        bool escaped = false;
        size_t quoteAt = 0;
        size_t openAt = 0;
        size_t i = pos;
        // A line end always ends a command, so one unbalanced brace cannot
        // swallow the rest of a script.
        for (; i < n && script[i] != '\n'; ++i) {
            const char ch = script[i];
            if (inQuote) {
                if (escaped)
                    escaped = false;
                else if (ch == '\\')
                    escaped = true;
                else if (ch == '"')
                    inQuote = false;
            } else if (ch == '"') {
                inQuote = true;
                // Kept for the second scan; it matters when this quote turns out never to close.
                quoteAt = i;
            } else if (isOpen(ch)) {
                // Recorded on the step from depth 0 to 1, so it marks the outermost open bracket
                // and nested ones do not move it.
                if (depth++ == 0)
                    openAt = i;
            } else if (isClose(ch) && depth > 0) {
                // A closing bracket at depth 0 does not reach this line and is passed over as
                // plain text, so the depth cannot go negative.
                --depth;
            } else if (ch == ';' && depth == 0) {
                // Leaves i on the ';', which is where the piece ends.
                break;
            }
        }
        // The plain case. In "set 1 2; get 1" the scan stops at index 7, "set 1 2" is pushed and
        // the next command starts at 8.
        if (!inQuote && depth == 0) {
            push(script.substr(pos, i - pos), true);
            // Steps over the separator. At the end of the script this gives n + 1, which also ends
            // the outer loop.
            pos = i + 1;
            continue;
        }
        // Open at the line end: the command ends at the first ';' after the
        // first opening still open (outside the quotes that did close).
        size_t cut = i;
        // Tracks quotes in the second scan. inQuote must keep the first scan's verdict, as the
        // test for the unclosed quote below depends on it.
        bool quoted = false;
        bool esc = false;
        // Starts at the outermost open bracket, or at the open quote when no bracket is open. In
        // rpc {"a":1; get 1 it starts at 4 and finds the ';' at 10, so the first part is pushed as
        // unbalanced and "get 1" still runs.
        for (size_t k = depth > 0 ? openAt : quoteAt; k < i; ++k) {
            const char ch = script[k];
            if (inQuote && k == quoteAt) {
                // From the unclosed quote on, nothing can be told apart as quoted or not, so the
                // next ';' is taken. The search runs over the whole script and may find one on a
                // later line or none at all; min brings both back to the line end.
                cut = std::min(i, script.find(';', quoteAt));
                break;
            }
            if (quoted) {
                if (esc)
                    esc = false;
                else if (ch == '\\')
                    esc = true;
                else if (ch == '"')
                    quoted = false;
            } else if (ch == '"') {
                quoted = true;
            } else if (ch == ';') {
                cut = k;
                break;
            }
        }
        if (cut > i)
            cut = i;
        // Kept in the list, marked unbalanced, so that Run can answer it with an error in its
        // proper place among the results.
        push(script.substr(pos, cut - pos), false);
        // Moves at least one character forward each round, so the outer loop ends for any input.
        pos = cut + 1;
    }
    return commands;
}

// The indent of -1 keeps the result on one line. The replace handler matters because module text
// may not be valid UTF-8: by default dump would throw on it, here the bad bytes become replacement
// characters.
std::string MShellCommands::Dump(const json& result)
{
    return result.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A command that Split marked unbalanced is never dispatched, since its text may be cut short; it
// is answered with an error that shows the text.
json MShellCommands::Run(const MShellCommandText& command)
{
    if (command.balanced)
        return Run(std::string_view(command.text));
    const std::string line = Trim(command.text);
    return {{"cmd", line.substr(0, line.find_first_of(" \t"))},
            {"rc", kBadCommand},
            {"error", "unbalanced bracket or quote: " + line}};
}

// Turns one command into one JSON object, and failures inside the handler into a result, so a
// script can carry on. Blank text gives a null value instead of an object, which callers must
// expect.
json MShellCommands::Run(std::string_view command)
{
    const std::string line = Trim(command);
    if (line.empty())
        return json();
    const size_t space = line.find_first_of(" \t");
    const std::string name = line.substr(0, space);
    // A command with no blank in it has space at npos, and substr would throw on that outside the
    // try below. Otherwise "get 12" splits at 3 into "get" and "12".
    const std::string args = space == std::string::npos ? std::string() : Trim(line.substr(space));
    try {
        json result = RunChecked(name, args);
        json out = {{"cmd", name}};
        // The handler's fields are merged into the object that holds "cmd"; on an equal key the
        // handler's value would win.
        out.update(result);
        return out;
    } catch (const CommandFailure& f) {
        // CommandFailure does not derive from std::exception, so it needs its own clause to keep
        // its code and text.
        return {{"cmd", name}, {"rc", f.rc}, {"error", f.error}};
    } catch (const std::exception& e) {
        // Shares its code with a refused command; the "shell error" text is what tells the two
        // apart.
        return {{"cmd", name}, {"rc", kBadCommand}, {"error", std::string("shell error: ") + e.what()}};
    } catch (...) {
        return {{"cmd", name}, {"rc", kBadCommand}, {"error", "shell error"}};
    }
}

// Names must match exactly, case included, and the first matching entry wins. Each handler gets
// its own name for use in error texts.
json MShellCommands::RunChecked(const std::string& name, const std::string& args)
{
    for (const Command& c : Commands())
        if (name == c.name)
            return (this->*c.run)(name, args);
    Fail(kBadCommand, "unknown command " + name);
}

// Relies on the flag that Create sets and Delete clears, not on the record itself. Handlers mostly
// check their arguments first, so a mistyped command is reported as such even without an instance.
void MShellCommands::NeedInstance() const
{
    if (!m_host.IsCreated())
        Fail(kBadCommand, "no instance: run create first");
}

// The instance is checked first, so the message names the earliest step still to be done.
void MShellCommands::NeedGui() const
{
    NeedInstance();
    if (!m_host.IsGuiCreated())
        Fail(kBadCommand, "no GUI: run gui-create first");
}

// The whole help as one line, like every other command.
json MShellCommands::Help(const std::string& name, const std::string& args)
{
    NoArguments(name, args);
    json options = json::array();
    // An option without a value is given as JSON null; its null pointer must not be turned into a
    // string.
    for (const Option& o : Options())
        options.push_back(
            {{"name", o.name}, {"value", o.value ? json(o.value) : json()}, {"description", o.description}});
    json environment = json::array();
    for (const EnvironmentVariable& v : Environment())
        environment.push_back({{"name", v.name}, {"description", v.description}});
    json commands = json::array();
    for (const Command& c : Commands())
        commands.push_back({{"name", c.name}, {"arguments", c.arguments}, {"description", c.description}});
    json exitCodes = json::array();
    for (const ExitCode& x : ExitCodes())
        exitCodes.push_back({{"code", x.code}, {"meaning", x.meaning}});
    return {{"rc", 0},
            {"options", options},
            {"environment", environment},
            {"commands", commands},
            {"exit_codes", exitCodes}};
}

json MShellCommands::Create(const std::string&, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    // Refused before anything is changed, so the existing instance and its record stay as they
    // are.
    if (m_host.IsCreated())
        Fail(kBadCommand, "the instance exists already");
    // Looked up before the preset is handed over: if the export is missing, the command ends with
    // no preset left waiting.
    auto create = MP_NEED(e, MP_CreateInstance);
    Preset::SetHostPresetForNextInstance(Trim(args).c_str());
    const int32_t rc = create(inst);
    // Withdraws the preset, so a later create without PRESET does not inherit this one.
    Preset::SetHostPresetForNextInstance(nullptr);
    // Success is code 0 alone. After any other code the commands that need an instance stay
    // refused and create may be tried again.
    m_host.SetCreated(rc == 0);
    m_host.AdoptInstanceChannels();
    return {{"rc", rc}};
}

// Reports the code of MP_DeleteInstance; what the GUI's disposal returned is dropped. A module
// without MP_DisposeGUI can still have its instance deleted.
json MShellCommands::Delete(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    NoArguments(name, args);
    // Deleting an empty record is part of the interface (it only detaches
    // the algorithm's resources), so it is sent even without an instance.
    auto deleteInstance = MP_NEED(e, MP_DeleteInstance);
    // The plug-in expects its GUI gone before its instance.
    if (m_host.IsGuiCreated() && e.MP_DisposeGUI)
        e.MP_DisposeGUI(inst);
    m_host.SetGuiCreated(false);
    const int32_t rc = deleteInstance(inst);
    // Cleared whatever the code was, so create is accepted again after a delete that reported a
    // failure.
    m_host.SetCreated(false);
    return {{"rc", rc}};
}

json MShellCommands::Init(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    NoArguments(name, args);
    NeedInstance();
    // Passes the rate the host holds at this moment, so a rate command given earlier takes effect
    // here.
    const int32_t rc =
        MP_NEED(e, MP_InitAlgToHardware)(inst, &MShellHost::HostCallback, m_host.Refcon(), m_host.SampleRate());
    return {{"rc", rc}};
}

json MShellCommands::Rate(const std::string&, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    const auto words = Words(args);
    if (words.size() != 1)
        Fail(kBadCommand, "rate needs HZ");
    // The upper limit is the largest int32_t, so the cast cannot change the value.
    const int32_t rate = static_cast<int32_t>(ParseInteger(words[0], 1, std::numeric_limits<int32_t>::max(), "rate"));
    NeedInstance();
    auto change = MP_NEED(e, MP_ChangeSampleRate);
    // Comes after the lookup, so a missing export leaves the old rate in place. It comes before
    // the call and is not undone when the module returns an error.
    m_host.SetSampleRate(rate);
    return {{"rc", change(inst, rate)}};
}

json MShellCommands::Setup(const std::string&, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    // The match is exact, so "a" is refused, and by the line that picks the code anything but A
    // can only be B.
    if (args != "A" && args != "B")
        Fail(kBadCommand, "setup needs A or B");
    NeedInstance();
    const MCFourCC code(args == "A" ? "setA" : "setB");
    return {{"rc", MP_NEED(e, MP_SetActiveSetupType)(inst, code)}};
}

json MShellCommands::Bypass(const std::string&, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    // With this test passed, comparing with "on" is enough to tell the two states apart.
    if (args != "on" && args != "off")
        Fail(kBadCommand, "bypass needs on or off");
    NeedInstance();
    return {{"rc", MP_NEED(e, MP_SetBypass)(inst, args == "on")}};
}

json MShellCommands::Idle(const std::string&, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    const auto words = Words(args);
    if (words.size() > 1)
        Fail(kBadCommand, "idle takes at most one count");
    // "idle" alone makes one call and "idle 5" makes five, while "idle 0" is refused because the
    // range starts at 1.
    const int calls = words.empty() ? 1 : static_cast<int>(ParseInteger(words[0], 1, kMaxIdleCalls, "count"));
    NeedInstance();
    auto idle = MP_NEED(e, MP_DoIdleAlg);
    int32_t rc = 0;
    for (int i = 0; i < calls; ++i) {
        const int32_t r = idle(inst);
        // Keeps the first non-zero code, and the remaining calls are still made. Codes 0, 3, 5
        // report 3.
        if (rc == 0)
            rc = r;
    }
    return {{"rc", rc}};
}

json MShellCommands::Text(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    // The document is the rest of the line, inner blanks included. In a script it cannot span
    // lines, as Split cuts at every line end.
    const std::string doc = NeedText(name, args, "a document");
    NeedInstance();
    return {{"rc", MP_NEED(e, MP_TextCommand)(inst, doc.c_str())}};
}

json MShellCommands::TextReply(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    const std::string doc = NeedText(name, args, "a document");
    NeedInstance();
    // The block lives for this call only, so BlockText copies the text out before the function
    // returns. The reply is given even when rc is not 0.
    Utils::MCStMemObj reply;
    const int32_t rc = MP_NEED(e, MP_TextCommandWithReply)(inst, doc.c_str(), &reply);
    return {{"rc", rc}, {"reply", BlockText(reply)}};
}

// A reply can come back in two ways: in the buffer lent to the module or in the memory block of
// the call record. The buffer is looked at first.
json MShellCommands::Rpc(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    const std::string request = NeedText(name, args, "a JSON request");
    NeedInstance();
    auto api3 = MP_NEED(e, MP_PluginAPI3);
    // Filled with zeros, so a module that writes nothing here leaves an empty string, which sends
    // the reading on to the memory block.
    std::vector<char> buffer(kReplyBufferSize, '\0');
    API3CallParams call;
    call.m_instance = &inst;
    // The record borrows this pointer and the buffer's. Both objects must outlive the call, as
    // they do here.
    call.m_request_c_str = request.c_str();
    call.m_reply_c_str = buffer.data();
    call.m_reply_capacity = static_cast<uint32_t>(buffer.size());
    const int32_t rc = api3(&call);
    // The length is bounded by the buffer's size, so a reply that fills it without a terminator is
    // not read past its end.
    std::string reply(buffer.data(), strnlen(buffer.data(), buffer.size()));
    if (reply.empty())
        reply = BlockText(call.m_mem_obj);
    return {{"rc", rc}, {"reply", reply}};
}

json MShellCommands::Set(const std::string&, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    const auto words = Words(args);
    if (words.size() != 2)
        Fail(kBadCommand, "set needs CONTROL VALUE");
    // The index is checked just for being a non-negative int32_t; whether such a control exists is
    // for the module to say through its code.
    const auto control =
        static_cast<unsigned>(ParseInteger(words[0], 0, std::numeric_limits<int32_t>::max(), "control"));
    const double value = ParseReal(words[1], "value");
    NeedInstance();
    return {{"rc", MP_NEED(e, MP_SetControllerValue)(inst, control, value)}};
}

// Makes three calls and reports the first failure among them. The fields are returned even then,
// so a partial answer can still be seen.
json MShellCommands::Get(const std::string&, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    const auto words = Words(args);
    if (words.size() != 1)
        Fail(kBadCommand, "get needs CONTROL");
    const auto control = static_cast<int>(ParseInteger(words[0], 0, std::numeric_limits<int32_t>::max(), "control"));
    NeedInstance();
    auto getState = MP_NEED(e, MP_GetControlState);
    auto translate = MP_NEED(e, MP_TranslateController);
    auto valueString = MP_NEED(e, MP_GetParamValueString);
    // Starts at 0 because it is passed on to MP_TranslateController whether or not the call that
    // fills it succeeded.
    double state = 0.0;
    const int32_t rcState = getState(inst, control, state);
    char text[256] = {};
    // The module is told 255 of the 256 bytes. The last one stays the shell's for the terminator
    // written next, so the text is terminated whatever the module wrote.
    const int32_t rcText = translate(inst, static_cast<unsigned>(control), state, text, sizeof text - 1);
    text[sizeof text - 1] = '\0';
    MCFixedString<255> value;
    const int32_t rcValue = valueString(inst, control, value);
    json out = {{"rc", FirstFailure({rcState, rcText, rcValue})},
                {"text", std::string(text, strnlen(text, sizeof text))},
                {"value", std::string(value.c_str(), strnlen(value.c_str(), value.Capacity() + 1))}};
    // JSON has no form for NaN or infinity, so these become null.
    out["state"] = std::isfinite(state) ? json(state) : json();
    return out;
}

json MShellCommands::ChunkGet(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    const std::string path = NeedText(name, args, "a FILE");
    NeedInstance();
    Utils::MCStMemObj chunk;
    const int32_t rc = MP_NEED(e, MP_GetChunk)(inst, kChunkType, chunk, false);
    // Leaves before WriteFile, so a failed read of the state does not overwrite an existing file.
    if (rc != 0)
        return {{"rc", rc}, {"bytes", 0}};
    WriteFile(path, chunk);
    return {{"rc", rc}, {"bytes", chunk.Size()}};
}

json MShellCommands::ChunkSet(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    const std::string path = NeedText(name, args, "a FILE");
    NeedInstance();
    // Looked up before the file is read, so a module without the export is reported first, whether
    // or not the file can be read.
    auto setChunk = MP_NEED(e, MP_SetChunk);
    const std::vector<char> bytes = ReadFile(path);
    // Made over the bytes of the vector above, which stays alive until the module has returned.
    const Utils::MCStConstMemObj chunk(bytes.data(), bytes.size());
    return {{"rc", setChunk(inst, kChunkType, chunk)}};
}

json MShellCommands::Meters(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    NoArguments(name, args);
    NeedInstance();
    auto getCount = MP_NEED(e, MP_GetPluginInfo_uint32_t);
    auto getValue = MP_NEED(e, MP_MetersGetValue);
    // This export is optional: without it the step counts as successful and the values are read as
    // they stand.
    int32_t rc = e.MP_MetersReadFromDSP ? e.MP_MetersReadFromDSP(inst) : 0;
    unsigned count = 0;
    const int32_t rcCount = getCount(inst, kMeterCountKey, count, 0);
    json values = json::array();
    // Without a count there is nothing to loop over, so its code is the one reported, even if the
    // read before it failed too.
    if (rcCount != 0)
        return {{"rc", rcCount}, {"values", values}};
    // The count comes from the module and drives the loop and the size of the result, so it is
    // bounded first.
    if (count > kMaxMeters)
        Fail(kBadCommand, "the module reports " + std::to_string(count) + " meters");
    for (unsigned i = 0; i < count; ++i) {
        double value = 0.0;
        int clip = 0;
        const int32_t r = getValue(inst, i, &value, &clip);
        // rc may already hold the failure of the read above, which then stays. Later meters are
        // still read, so the position in "values" remains the meter's index.
        if (rc == 0)
            rc = r;
        values.push_back({{"value", std::isfinite(value) ? json(value) : json()}, {"clip", clip != 0}});
    }
    return {{"rc", rc}, {"values", values}};
}

json MShellCommands::GuiCreate(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    NoArguments(name, args);
    NeedInstance();
    auto create = MP_NEED(e, MP_CreateGUI);
    // Both lookups come before the first call. Otherwise a missing MP_InitGUI would end the
    // command with a GUI made but not recorded.
    auto init = MP_NEED(e, MP_InitGUI);
    // The GUI exists after MP_CreateGUI whatever its code says.
    const int32_t rcCreate = create(inst);
    m_host.SetGuiCreated(true);
    // By now the GUI is on record, so gui-dispose is accepted even if this step fails.
    const int32_t rcInit = init(inst, false);
    return {{"rc", FirstFailure({rcCreate, rcInit})}};
}

json MShellCommands::GuiDraw(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    std::string path = NeedText(name, args, "a FILE");
    std::string gui;
    // Takes the last " gui=", so the path itself may contain blanks. In "out.png gui=Main" it is
    // found at 7 and the name starts five characters on. An empty name after it is treated as no
    // name given.
    if (const size_t at = path.rfind(" gui="); at != std::string::npos) {
        gui = path.substr(at + 5);
        path = path.substr(0, at);
    }
    NeedGui();
    if (!gui.empty()) {
        // A name that names no window of the plug-in is not drawn as another one.
        MURect<short> view;
        auto viewRect = MP_NEED(e, MP_GetViewRectForGui);
        // Returned instead of thrown, because "rc" is to carry the module's own code. The
        // rectangle is not used; only the code matters.
        if (const int32_t found = viewRect(inst, gui.c_str(), &view); found != 0)
            return {{"rc", found}, {"error", "no GUI named " + gui}};
    }
    Utils::MCStMemObj draw;
    const int32_t rc = gui.empty() ? MP_NEED(e, MP_GetDrawInstructions)(inst, draw)
                                   : MP_NEED(e, MP_GetDrawInstructionsForGui)(inst, gui.c_str(), draw);
    // The file name decides between a rendered or listed form and the raw bytes. A null name
    // stands for the default GUI.
    if (IsDrawingPath(path))
        return GuiDrawResult(rc, draw, path, inst, e, m_host.Module().Path(), gui.empty() ? nullptr : gui.c_str());
    // Unlike chunk-get, this writes the file even when rc is not 0, so an old file of that name is
    // replaced either way.
    WriteFile(path, draw);
    return {{"rc", rc}, {"bytes", draw.Size()}};
}

json MShellCommands::GuiDispose(const std::string& name, const std::string& args)
{
    const MShellExports& e = m_host.Exports();
    PluginInstance& inst = m_host.Instance();
    NoArguments(name, args);
    NeedGui();
    const int32_t rc = MP_NEED(e, MP_DisposeGUI)(inst);
    // Cleared whatever the code was, so a second gui-dispose is refused and does not reach the
    // module.
    m_host.SetGuiCreated(false);
    return {{"rc", rc}};
}

// Needs no instance: the list comes from PluginViewManager, not from the instance record.
json MShellCommands::Alerts(const std::string& name, const std::string& args)
{
    NoArguments(name, args);
    json alerts = json::array();
    for (const auto& alert : PluginViewManager::GetAlerts())
        alerts.push_back({{"title", alert.m_title.c_str()}, {"message", alert.m_message.c_str()}});
    return {{"rc", 0}, {"alerts", alerts}};
}

// The order of the tests settles what an answer means: "text=cancel" is typed text, "cancel"
// cancels, "7" is a menu value and "7th" is text.
json MShellCommands::MenuAnswer(const std::string& name, const std::string& args)
{
    const std::string answer = NeedText(name, args, "a VALUE");
    static const std::string kTextForm = "text=";
    if (answer.compare(0, kTextForm.size(), kTextForm) == 0) {
        // The typed text as it stands, a purely numeric one included.
        PluginViewManager::PushAnswerText(answer.substr(kTextForm.size()).c_str());
    } else if (answer == "cancel") {
        PluginViewManager::PushAnswerCancel();
    } else {
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(answer.c_str(), &end, 10);
        // The answer is not empty here, so reaching its end means it was a number throughout. One
        // too large for 64 bits is queued as text.
        if (*end == '\0' && errno != ERANGE)
            PluginViewManager::PushAnswerValue(value);
        else
            PluginViewManager::PushAnswerText(answer.c_str());
    }
    return {{"rc", 0}};
}

json MShellCommands::Info(const std::string& name, const std::string& args)
{
    const std::string code = NeedText(name, args, "a CODE");
    // Checked before MCFourCC is built from the text, so the code is made from exactly four bytes.
    if (code.size() != 4)
        Fail(kBadCommand, "info needs a four-character CODE");
    NeedInstance();
    // Starts at 0, which is what "value" shows if the module fails without writing to it.
    int value = 0;
    const int32_t rc =
        MP_NEED(m_host.Exports(), MP_GetPluginInfo_int32_t)(m_host.Instance(), MCFourCC(code.c_str()).Code(), value, 0);
    return {{"rc", rc}, {"value", value}};
}

json MShellCommands::Callbacks(const std::string& name, const std::string& args)
{
    NoArguments(name, args);
    json calls = json::array();
    for (const MShellHostCall& c : m_host.RecordedCalls())
        calls.push_back({{"selector", c.selector}, {"a1", c.a1}, {"a2", c.a2}, {"a3", c.a3}});
    json out = {{"rc", 0}, {"calls", calls}};
    // The key is present just when calls were dropped, so its absence means the list above is
    // complete.
    if (const uint64_t dropped = m_host.DroppedCalls())
        out["dropped"] = dropped;
    return out;
}

// Reads the symbols from the module's file, so it works without an instance.
json MShellCommands::Exports(const std::string& name, const std::string& args)
{
    NoArguments(name, args);
    std::set<std::string> defined;
    std::string error;
    if (!ReadDefinedMPSymbols(m_host.Module().Path(), defined, error))
        Fail(kBadCommand, error);
    json missing = json::array();
    // Only names flagged as product exports can be listed as missing, while "count" covers the
    // whole set read from the file. The two numbers therefore need not add up to the size of the
    // table.
    for (const auto& entry : MPExports::kNames)
        if ((entry.flags & kMPExportProduct) && defined.count(entry.name) == 0)
            missing.push_back(entry.name);
    return {{"rc", 0}, {"count", defined.size()}, {"missing", missing}};
}

}  // namespace mvMorvaV14_0_83_84
