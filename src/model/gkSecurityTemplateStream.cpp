/*
 * Turns the template tree into two stream forms and reads them back. The text form has one line
 * per node in tree order: as many tabs as the node's level, its text, then CR LF. The security
 * form starts with the version bytes and a 4-byte node count, then one fixed-size record per node,
 * then the same text. Each writer sizes its output with TreeTextSize before WriteTreeText fills it
 * over the same range, so the two must agree byte for byte. Loading goes through
 * SecurityTemplateReader, and Adopt replaces the tree with what the reader built.
 */
#include <Wardwright/gkSecurityTemplate_p.h>

#include <Wardwright/exception.h>
#include <Wardwright/securitytemplatereader_p.h>

#include <cstring>

namespace Wardwright {

namespace {

constexpr std::size_t HeaderSize = sizeof(TStreamHeader);
// Records follow the version block and the 4-byte node count.
constexpr std::size_t RecordsOffset = HeaderSize + 4;
constexpr std::size_t RecordSize = sizeof(TSecurityNodeData);

} // namespace

std::size_t TgkSecurityTemplate::TreeTextSize(std::uint32_t from, std::uint32_t end) const
{
    EnsureIndex();
    std::size_t size = 0;
    for (std::uint32_t p = from; p < end; ++p) {
        const TTreeNode *node = AtPosition(p);
        // Example: a level-2 node with text Edit needs 2 tabs, 4 text bytes and CR LF, 8 bytes in
        // all.
        size += static_cast<std::size_t>(node->FLevel) + node->FTextLength + 2;
    }
    return size;
}

// The buffer at out must hold TreeTextSize for the same range. The returned pointer is just past
// the last CR LF, so the caller can go on writing there.
char *TgkSecurityTemplate::WriteTreeText(char *out, std::uint32_t from, std::uint32_t end) const
{
    EnsureIndex();
    for (std::uint32_t p = from; p < end; ++p) {
        const TTreeNode *node = AtPosition(p);
        const auto level = static_cast<std::size_t>(node->FLevel);
        std::memset(out, '\t', level);
        out += level;
        const std::string_view text = TextOf(node);
        std::memcpy(out, text.data(), text.size());
        out += text.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return out;
}

std::string TgkSecurityTemplate::SaveToStream() const
{
    const auto count = static_cast<std::uint32_t>(FCount);
    std::string out(TreeTextSize(0, count), '\0');
    WriteTreeText(out.data(), 0, count);
    return out;
}

void TgkSecurityTemplate::LoadFromStream(std::string_view text)
{
    SecurityTemplateReader reader(SecurityTemplateReader::TextOnly{});
    reader.addData(text);
    reader.finish();
    Adopt(*reader.m_loaded);
}

std::string TgkSecurityTemplate::SaveToStreamSecurity()
{
    std::string stream;
    SaveToStreamSecurity(stream);
    return stream;
}

// A node without stored data gets a zeroed record carrying only its position and image. A stored
// record is brought up to date in place and sets refreshed. The flag is never cleared here, so one
// flag covers a whole save.
TSecurityNodeData TgkSecurityTemplate::StreamRecordAt(std::uint32_t position, bool &refreshed)
{
    TTreeNode *node = AtPosition(position);
    const auto index = static_cast<std::int32_t>(position);
    if (!node->FHasData) {
        TSecurityNodeData fresh{};
        fresh.NodeIndex = index;
        fresh.ImageIndex = node->FImageIndex;
        return fresh;
    }
    TSecurityNodeData *record = node->RecordSlot();
    if (record->NodeIndex != index || record->ImageIndex != node->FImageIndex) {
        record->NodeIndex = index;
        record->ImageIndex = node->FImageIndex;
        refreshed = true;
    }
    return *record;
}

std::size_t TgkSecurityTemplate::StreamSecuritySize() const
{
    const auto count = static_cast<std::uint32_t>(FCount);
    return RecordsOffset + RecordSize * count + TreeTextSize(0, count);
}

void TgkSecurityTemplate::SaveToStreamSecurity(std::string &Stream)
{
    EnsureIndex();
    // Sized once and written in place; a stream of the same size as before is overwritten
    // without being cleared first.
    const auto count = static_cast<std::uint32_t>(FCount);
    // Example: 3 nodes need RecordsOffset bytes, then 3 records, then their text lines.
    Stream.resize(StreamSecuritySize());
    char *out = Stream.data();
    std::memcpy(out, C_VERSION.data(), C_VERSION.size());
    std::memcpy(out + C_VERSION.size(), &FCount, 4); // little-endian, as the stream is
    out += RecordsOffset;
    bool refreshed = false;
    for (std::uint32_t i = 0; i < count; ++i, out += RecordSize) {
        const TSecurityNodeData record = StreamRecordAt(i, refreshed);
        std::memcpy(out, &record, RecordSize);
    }
    // The two refreshed fields are bookkeeping that no view shows and no cache reads:
    // the content counts as changed, but nobody needs to be told.
    if (refreshed)
        ++FGeneration;
    // out now points just past the last record, where the text section starts.
    WriteTreeText(out, 0, count);
}

void TgkSecurityTemplate::SaveToStreamSecurity(const std::function<void(std::string_view)> &Sink)
{
    constexpr std::size_t PieceSize = 1 << 20;
    EnsureIndex();
    const auto count = static_cast<std::uint32_t>(FCount);
    std::string piece;
    // A piece is sent only once it reaches PieceSize, so it can run one record over that size, and
    // a long text line can push it further.
    piece.reserve(PieceSize + RecordSize);
    const auto sendFull = [&] {
        if (piece.size() >= PieceSize) {
            // Sink only sees a view of piece, which is cleared right after, so it must copy any
            // bytes it wants to keep.
            Sink(piece);
            piece.clear();
        }
    };
    piece.append(reinterpret_cast<const char *>(C_VERSION.data()), C_VERSION.size());
    piece.append(reinterpret_cast<const char *>(&FCount), 4);
    bool refreshed = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const TSecurityNodeData record = StreamRecordAt(i, refreshed);
        piece.append(reinterpret_cast<const char *>(&record), RecordSize);
        sendFull();
    }
    if (refreshed)
        ++FGeneration;
    // Text is written one node at a time so the size check runs after every line.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = piece.size();
        piece.resize(at + TreeTextSize(i, i + 1));
        WriteTreeText(piece.data() + at, i, i + 1);
        sendFull();
    }
    // The last, partial piece is sent here; with zero nodes it still carries the version and
    // count.
    if (!piece.empty())
        Sink(piece);
}

void TgkSecurityTemplate::SaveUserToStreamSecurity(const TTreeNode *UserNode, std::string &Records, std::string &Tree) const
{
    CheckOwn(UserNode);
    // Only a top-level node can be saved this way; a null node or a deeper node throws.
    if (!UserNode || UserNode->FLevel != 0)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Invalid index"));
    EnsureIndex();
    const std::uint32_t first = PositionOf(UserNode);
    // The user's branch runs from its own position to the position of the next top-level node, or
    // to the end of the tree for the last user.
    const std::uint32_t end = UserNode->FIndex + 1 < FRoot->FCount ? PositionOf(ChildAt(FRoot, UserNode->FIndex + 1))
                                                                   : static_cast<std::uint32_t>(FCount);
    Records.resize(RecordSize * (end - first));
    char *out = Records.data();
    for (std::uint32_t p = first; p < end; ++p, out += RecordSize) {
        const TTreeNode *node = AtPosition(p);
        TSecurityNodeData record = node->FHasData ? *node->RecordSlot() : TSecurityNodeData{};
        // NodeIndex is counted from the user's first position. Unlike StreamRecordAt, stored
        // records are not updated, so this method stays const.
        record.NodeIndex = static_cast<std::int32_t>(p - first);
        record.ImageIndex = node->FImageIndex;
        std::memcpy(out, &record, RecordSize);
    }
    Tree.resize(TreeTextSize(first, end));
    WriteTreeText(Tree.data(), first, end);
}

void TgkSecurityTemplate::LoadFromStreamSecurity(std::string_view Stream)
{
    SecurityTemplateReader reader(Stream.size());
    try {
        reader.addData(Stream);
        reader.finish();
    } catch (const Exception &) {
        // The header is kept even when the stream is refused.
        if (reader.hasHeader())
            FStreamHeader = reader.header();
        // The reader's exception is rethrown unchanged once the header is saved.
        throw;
    }
    LoadFromStreamSecurity(reader);
}

void TgkSecurityTemplate::LoadFromStreamSecurity(SecurityTemplateReader &Reader)
{
    // A reader can be adopted only once: m_loaded is reset afterwards, so a second call with the
    // same reader throws.
    if (!Reader.isFinished() || !Reader.m_loaded)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The template stream has not been read completely"));
    FStreamHeader = Reader.header();
    Adopt(*Reader.m_loaded);
    Reader.m_loaded.reset();
}

} // namespace Wardwright
