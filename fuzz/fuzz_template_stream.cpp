// Feeds arbitrary bytes to the template stream reader. A load either succeeds and
// gives a template that saves and reloads to the same bytes, or fails with the
// system's exception and leaves the template exactly as it was. The same bytes read in
// pieces give the same result.

#include <Wardwright/exception.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/securitytemplatereader_p.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace Wardwright;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The content a failed load must leave alone: one user with a right.
void buildPrevious(TgkSecurityTemplate &t)
{
    TgkSecurityTemplate security;
    TTreeNode *root = security.AddChild(nullptr, "User");
    root->SetSecurityId(0);
    TTreeNode *leaf = security.AddChild(root, "Open");
    leaf->SetSecurityId(1);
    leaf->SetCaption("Open");
    t.AddUserToUserTemplate(security, "Previous", "pw", true, pgUsers);
}

// Runs the read-only operations over every node of a loaded template.
void exercise(const TgkSecurityTemplate &t)
{
    std::string userName, password;
    for (int i = 0; i < t.Count(); ++i) {
        const TTreeNode *node = t.Item(i);
        check(node->AbsoluteIndex() == i && node->Data() != nullptr);
        t.GetNodeType(node, userName, password);
        t.GetNodeTypeVersionCompatibility(node, userName, password);
        t.GetNodeTypeSecurityTemplate(node);
        if (node->Level() == 0) {
            check(t.GetUserNodeByUserName(node->Text()) != nullptr);
            t.CheckIdForUserNode(node, node->Record().SecurityId);
            if (node->HasChildren())
                t.GetPasswordFromUserTreeNode(node);
        }
    }
    t.GenerateSecurityId();
}

// The stream read in pieces of a size taken from its first byte; what that load saves,
// or the message it failed with.
std::string loadInPieces(std::string_view input)
{
    const std::size_t pieceSize = input.empty() ? 1 : static_cast<unsigned char>(input[0]) % 200 + 1;
    TgkSecurityTemplate t;
    try {
        SecurityTemplateReader reader(input.size());
        for (std::size_t at = 0; at < input.size(); at += pieceSize)
            reader.addData(input.substr(at, pieceSize));
        reader.finish();
        t.LoadFromStreamSecurity(reader);
    } catch (const Exception &e) {
        return std::string("error: ") + e.what();
    }
    return t.SaveToStreamSecurity();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    TgkSecurityTemplate t;
    buildPrevious(t);
    const std::string before = t.SaveToStreamSecurity();
    try {
        t.LoadFromStreamSecurity(input);
    } catch (const Exception &e) {
        check(t.SaveToStreamSecurity() == before);
        check(loadInPieces(input) == std::string("error: ") + e.what());
        return 0;
    }
    exercise(t);
    const std::string saved = t.SaveToStreamSecurity();
    check(loadInPieces(input) == saved);
    TgkSecurityTemplate reloaded;
    reloaded.LoadFromStreamSecurity(saved);
    check(reloaded.SaveToStreamSecurity() == saved);
    TgkSecurityTemplate copy;
    CopyEntireUserTemplate(reloaded, copy);
    check(copy.SaveToStreamSecurity() == saved);
    return 0;
}
