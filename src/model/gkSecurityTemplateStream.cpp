#include <Wardwright/gkSecurityTemplate.h>

#include <Wardwright/exception.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Wardwright {

namespace {

constexpr std::size_t HeaderSize = sizeof(TStreamHeader);
constexpr std::size_t RecordsOffset = HeaderSize + 4;
constexpr std::size_t RecordSize = sizeof(TSecurityNodeData);

const char *const DamagedStream = "Damaged template stream";

void appendInt32(std::string &out, std::int32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4); // little-endian, as the stream is
    out.append(bytes, 4);
}

std::int32_t readInt32(std::string_view in, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, in.data() + offset, 4);
    return value;
}

bool headerAccepted(std::string_view stream)
{
    const std::int32_t version = readInt32(stream, 0);
    return version >= 0 && version <= 2 && readInt32(stream, 4) == 0
        && readInt32(stream, 8) == 0 && stream[12] == 0;
}

} // namespace

void TgkSecurityTemplate::WriteTreeText(std::string &out) const
{
    EnsureIndex();
    for (const TTreeNode *node : FIndex) {
        out.append(static_cast<std::size_t>(node->FLevel), '\t');
        out += node->FText;
        out += "\r\n";
    }
}

void TgkSecurityTemplate::ReadTreeText(std::string_view text, std::size_t MaxNodes)
{
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);

    TTreeNode *previous = nullptr;
    std::size_t made = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;

        const std::size_t level = std::min(line.find_first_not_of("\t "), line.size());
        const std::string_view nodeText = line.substr(level);

        TTreeNode *parent = &FRoot;
        if (previous) {
            const auto previousLevel = static_cast<std::size_t>(previous->FLevel);
            if (level > previousLevel + 1)
                throw Exception("Invalid level (" + std::to_string(level) + ") for item \""
                                + std::string(nodeText) + "\"");
            if (level == previousLevel + 1) {
                parent = previous;
            } else {
                // A sibling of previous or of its ancestor at that level.
                const TTreeNode *sibling = previous;
                while (static_cast<std::size_t>(sibling->FLevel) > level)
                    sibling = sibling->FParent;
                parent = sibling->FParent;
            }
        }
        if (made == MaxNodes)
            throw Exception(DamagedStream);
        previous = NewNode(parent, std::string(nodeText));
        ++made;
    }
}

std::string TgkSecurityTemplate::SaveToStream() const
{
    std::string out;
    WriteTreeText(out);
    return out;
}

void TgkSecurityTemplate::LoadFromStream(std::string_view text)
{
    TgkSecurityTemplate loaded;
    loaded.ReadTreeText(text);
    Adopt(loaded);
}

std::string TgkSecurityTemplate::SaveToStreamSecurity()
{
    std::string stream;
    SaveToStreamSecurity(stream);
    return stream;
}

void TgkSecurityTemplate::SaveToStreamSecurity(std::string &Stream)
{
    EnsureIndex();
    std::size_t textSize = 0;
    for (const TTreeNode *node : FIndex)
        textSize += static_cast<std::size_t>(node->FLevel) + node->FText.size() + 2;
    Stream.clear();
    Stream.reserve(RecordsOffset + RecordSize * FIndex.size() + textSize);
    Stream.append(reinterpret_cast<const char *>(C_VERSION.data()), C_VERSION.size());
    appendInt32(Stream, FCount);

    bool refreshed = false;
    for (std::size_t i = 0; i < FIndex.size(); ++i) {
        TTreeNode *node = FIndex[i];
        TSecurityNodeData fresh{};
        TSecurityNodeData &record = node->FData ? *node->FData : fresh;
        const auto position = static_cast<std::int32_t>(i);
        if (record.NodeIndex != position || record.ImageIndex != node->FImageIndex) {
            record.NodeIndex = position;
            record.ImageIndex = node->FImageIndex;
            refreshed = refreshed || node->FData.has_value();
        }
        Stream.append(reinterpret_cast<const char *>(&record), RecordSize);
    }
    // The two refreshed fields are bookkeeping that no view shows and no cache reads:
    // the content counts as changed, but nobody needs to be told.
    if (refreshed)
        ++FGeneration;
    WriteTreeText(Stream);
}

void TgkSecurityTemplate::LoadFromStreamSecurity(std::string_view Stream)
{
    if (Stream.size() < HeaderSize)
        throw Exception(DamagedStream);
    std::memcpy(FStreamHeader.data(), Stream.data(), HeaderSize);
    if (!headerAccepted(Stream))
        throw Exception("Version mismatch. Cannot continue");
    if (Stream.size() < RecordsOffset)
        throw Exception(DamagedStream);

    const std::int32_t count = readInt32(Stream, HeaderSize);
    if (count < 0 || static_cast<std::size_t>(count) > (Stream.size() - RecordsOffset) / RecordSize)
        throw Exception(DamagedStream);
    const std::size_t textOffset = RecordsOffset + RecordSize * static_cast<std::size_t>(count);

    // The records are counted against the bytes left above, and the text may hold no more
    // nodes than records, so a damaged stream never builds more than its size allows.
    TgkSecurityTemplate loaded;
    loaded.ReadTreeText(Stream.substr(textOffset), static_cast<std::size_t>(count));
    loaded.EnsureIndex();

    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        TSecurityNodeData record;
        std::memcpy(&record, Stream.data() + RecordsOffset + RecordSize * i, RecordSize);
        if (record.NodeIndex < 0 || record.NodeIndex >= loaded.FCount)
            throw Exception("Invalid index");
        TTreeNode *node = loaded.FIndex[static_cast<std::size_t>(record.NodeIndex)];
        if (node->FData)
            throw Exception(DamagedStream); // a second record for the same node
        node->FData = record;
        node->FImageIndex = record.ImageIndex;
        node->FSelectedIndex = record.ImageIndex;
    }
    // Every position got at most one record, so fewer records than nodes leaves a node
    // without one.
    if (count != loaded.FCount)
        throw Exception(DamagedStream);

    if (readInt32(Stream, 0) == 0) {
        // Version 0 has no groups. Only root nodes classify as users, so every other
        // record gets pgNone; the roots are told apart by name.
        std::string userName, password;
        for (TTreeNode *node : loaded.FIndex) {
            TPredefinedGroup group = pgNone;
            if (node->FLevel == 0) {
                const TNodeType type = loaded.GetNodeTypeVersionCompatibility(node, userName, password);
                group = type == ntSupervisor ? pgSupervisor : type == ntUserRegular ? pgUsers : pgNone;
            }
            node->FData->PredefinedGroup = group;
        }
    }
    Adopt(loaded);
}

} // namespace Wardwright
