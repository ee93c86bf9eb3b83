#pragma once

// Small templates shared by the model tests, built through the public API only.

#include <Wardwright/gkSecurityTemplate.h>

#include <QByteArray>
#include <QTest>

#include <string>

namespace Fixtures {

using namespace Wardwright;

// A record as the designer makes it: caption from the text, the given ID.
inline TTreeNode *addNode(TgkSecurityTemplate &t, TTreeNode *parent, const std::string &text,
                          std::int32_t id, int image)
{
    TTreeNode *node = t.AddChild(parent, text);
    TSecurityNodeData record{};
    record.SecurityId = id;
    if (parent)
        record.SetCaptionText(text);
    node->SetData(record);
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    return node;
}

inline TTreeNode *addCategory(TgkSecurityTemplate &t, TTreeNode *parent, const std::string &text)
{
    return addNode(t, parent, text, 0, 2);
}

inline TTreeNode *addLeaf(TgkSecurityTemplate &t, TTreeNode *parent, const std::string &text,
                          std::int32_t id)
{
    return addNode(t, parent, text, id, 4);
}

// User
//   File
//     &New   (1)
//     &Open  (2)
//   Edit
//     Copy   (3)
//   Exit     (4)
inline void buildSecurityTemplate(TgkSecurityTemplate &t)
{
    TTreeNode *root = addNode(t, nullptr, "User", 0, 0);
    TTreeNode *file = addCategory(t, root, "File");
    addLeaf(t, file, "&New", 1);
    addLeaf(t, file, "&Open", 2);
    TTreeNode *edit = addCategory(t, root, "Edit");
    addLeaf(t, edit, "Copy", 3);
    addLeaf(t, root, "Exit", 4);
}

// The texts of all nodes in pre-order, each behind its level in TABs, one per line:
// a compact picture of a tree for comparisons.
inline QByteArray shape(const TgkSecurityTemplate &t)
{
    QByteArray out;
    for (int i = 0; i < t.Count(); ++i) {
        const TTreeNode *node = t.Item(i);
        out += QByteArray(node->Level(), '\t') + QByteArrayView(node->Text()).toByteArray() + '\n';
    }
    return out;
}

// Everything a template holds that the stream keeps: records, texts, structure.
inline QByteArray snapshot(TgkSecurityTemplate &t)
{
    return QByteArray::fromStdString(t.SaveToStreamSecurity());
}

inline QByteArray bytes(const std::string &s)
{
    return QByteArray::fromStdString(s);
}

} // namespace Fixtures
