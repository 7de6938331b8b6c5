// cALGORITHM::TextCommand: YAML and JSON documents reach the algorithm's
// handler; malformed input and handler errors become negative codes.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <yaml-cpp/yaml.h>

#include "platform/morvalib/cALGORITHM.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Answers the length of "command"; reads "slot" as an unsigned number when
// the command is "slot"; throws on "explode"; with a reply writes "ok:<cmd>".
class CommandAlg : public cALGORITHM {
public:
    CommandAlg() : cALGORITHM(MorvaComponentInfo{}, nullptr) {}
    // Counts entries into the handler, which lets a test tell a document refused before the
    // handler from one the handler turned down.
    int m_calls = 0;

    // The conversions do the validation: a missing "command", a document that isn't a map or a
    // slot that isn't an unsigned number makes yaml-cpp throw, and TextCommand has to turn that
    // into a code.
    int32_t HandleTextCommand(const YAML::Node& command) override
    {
        // Counted before anything that can throw, so failed commands count too.
        ++m_calls;
        const std::string name = command["command"].as<std::string>();
        if (name == "explode")
            throw std::runtime_error("boom");
        if (name == "slot")
            return static_cast<int32_t>(command["slot"].as<uint32_t>());
        return static_cast<int32_t>(name.size());
    }
    int32_t HandleTextCommandWithReply(const YAML::Node& command, Utils::MCStMemObj& reply) override
    {
        // The command runs first. If it throws, the reply is never written.
        const int32_t r = HandleTextCommand(command);
        reply.AssignText(("ok:" + command["command"].as<std::string>()).c_str());
        return r;
    }

protected:
    BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }
};

TEST(TextCommand, YAMLAndJSONReachTheHandler)
{
    CommandAlg alg;
    // The answer 16 is the length of "add-child-plugin"; the slot is ignored because the command
    // isn't "slot".
    EXPECT_EQ(alg.TextCommand("command: add-child-plugin\nslot: 2\n", nullptr), 16);
    // JSON goes through the same parser, as YAML flow style. The answer is the slot number 5, not
    // the length 4 of the command name.
    EXPECT_EQ(alg.TextCommand(R"({"command": "slot", "slot": 5})", nullptr), 5);
    Utils::MCStMemObj reply;
    EXPECT_EQ(alg.TextCommand("{command: ping}", &reply), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.Data()), reply.Size()), "ok:ping");
}

// One row of the malformed input table: a label for failure messages, the document, and the code
// expected with and without a reply.
struct Bad {
    const char* what;
    const char* text;
    int32_t code;
};

TEST(TextCommand, MalformedInputGivesANegativeCodeAndNoException)
{
    // The rows follow the stages of a command: no text or no document in it, then text the parser
    // can't read, then a readable document whose contents the handler can't convert, and last an
    // exception of the handler's own. Each stage has its own code.
    const Bad cases[] = {
        {"null text", nullptr, cALGORITHM::kTextCommandNoText},
        {"empty", "", cALGORITHM::kTextCommandBadDocument},
        {"only a comment", "# nothing\n", cALGORITHM::kTextCommandBadDocument},
        {"unclosed flow sequence", "command: [add, ", mvMorvaV14_0_83_84::kYAMLError},
        {"unclosed JSON", R"({"command": "add")", mvMorvaV14_0_83_84::kYAMLError},
        {"bad indentation", "command: a\n  slot: 1\n b: 2", mvMorvaV14_0_83_84::kYAMLError},
        {"tab indentation", "command:\n\t- a", mvMorvaV14_0_83_84::kYAMLError},
        {"no command key", "slot: 1", cALGORITHM::kTextCommandRejected},
        {"a scalar document", "just words", cALGORITHM::kTextCommandRejected},
        {"slot not a number", "command: slot\nslot: minus one", cALGORITHM::kTextCommandRejected},
        {"negative slot", "command: slot\nslot: -1", cALGORITHM::kTextCommandRejected},
        {"handler throws", "command: explode", cALGORITHM::kTextCommandFailed},
    };
    for (const Bad& c : cases) {
        CommandAlg alg;
        int32_t r = 0;
        EXPECT_NO_THROW(r = alg.TextCommand(c.text, nullptr)) << c.what;
        EXPECT_EQ(r, c.code) << c.what;
        // The same text is sent again with a reply because that takes the other handler, which
        // must give the same code and let no exception out either.
        Utils::MCStMemObj reply;
        EXPECT_NO_THROW(r = alg.TextCommand(c.text, &reply)) << c.what;
        EXPECT_EQ(r, c.code) << c.what << " (with reply)";
    }
}

// Nests in brackets on one line: a depth of 2 gives "{command: ping, x: [[]]}".
std::string FlowNested(size_t depth)
{
    return "{command: ping, x: " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Nests by indentation alone: each dash stands one column further right and so opens a sequence
// inside the one before. The text grows with the square of the depth, to about 4.5 million
// characters at 3000.
std::string BlockNested(size_t depth)
{
    std::string text = "command: ping\nx:\n";
    for (size_t i = 1; i <= depth; ++i)
        text += std::string(i, ' ') + "-\n";
    return text;
}

// Documents nested deeper than the YAML library's parser goes are not
// documents, whatever form the nesting takes; shallow ones still reach the handler.
TEST(TextCommand, DeeplyNestedDocumentsAreRefusedBeforeTheHandler)
{
    // The code 4 is the length of "ping", so it also marks the rows where the handler must have
    // run.
    struct Case {
        std::string text;
        int32_t code;
    } cases[] = {
        {FlowNested(100), 4},
        {BlockNested(100), 4},
        {FlowNested(3000), mvMorvaV14_0_83_84::kYAMLError},
        {FlowNested(60000), mvMorvaV14_0_83_84::kYAMLError},
        {"{\"command\": \"ping\", \"x\": " + std::string(60000, '[') + std::string(60000, ']') + "}",
         mvMorvaV14_0_83_84::kYAMLError},
        {BlockNested(3000), mvMorvaV14_0_83_84::kYAMLError},
    };
    for (const Case& c : cases) {
        CommandAlg alg;
        // Only the first 40 characters are printed, since some of these documents run past
        // 100,000.
        EXPECT_EQ(alg.TextCommand(c.text.c_str(), nullptr), c.code) << c.text.substr(0, 40);
        // The call count proves that a deep document stopped at the parser: one call for the
        // shallow rows, none for the others.
        EXPECT_EQ(alg.m_calls, c.code == 4 ? 1 : 0) << c.text.substr(0, 40);
    }
}

TEST(TextCommand, BaseHandlerAcceptsAndIgnores)
{
    // Overrides no text handler, so the command falls through to the ones in the base class. They
    // return 0 and leave the reply empty.
    class Plain : public cALGORITHM {
    public:
        Plain() : cALGORITHM(MorvaComponentInfo{}, nullptr) {}

    protected:
        BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }
    } alg;
    Utils::MCStMemObj reply;
    EXPECT_EQ(alg.TextCommand("command: anything", &reply), 0);
    EXPECT_TRUE(reply.IsEmpty());
}

}  // namespace
