/*
 * Parses a template stream piece by piece. The stream holds a header, a 32-bit record count, that
 * many fixed-size records, and then a tab-indented tree text that a NUL ends. addData passes each
 * piece to read(), which moves through the phases Head, Records and Text. Each phase takes its
 * bytes off the same view, so the rest of the piece falls to the next phase. Records are copied
 * straight into the slot that their NodeIndex names, and each text line becomes a node in
 * pre-order that picks up the record already in its slot. finish() closes the last line, checks
 * the records against the nodes and converts version 0; any throw leaves the reader Failed.
 */
#include <Wardwright/securitytemplatereader_p.h>

#include <Wardwright/gkSecurityTemplate_p.h>

#include <Wardwright/exception.h>

#include <algorithm>
#include <cstring>

namespace Wardwright {

namespace {

constexpr std::size_t HeaderSize = sizeof(TStreamHeader);
// The records start after the header and the 4-byte count.
constexpr std::size_t RecordsOffset = HeaderSize + 4;
constexpr std::size_t RecordSize = sizeof(TSecurityNodeData);
constexpr std::size_t NodeIndexOffset = offsetof(TSecurityNodeData, NodeIndex);

const char *const DamagedStream = QT_TRANSLATE_NOOP("Wardwright::Exception", "Damaged template stream");

std::int32_t readInt32(const char *bytes)
{
    std::int32_t value;
    std::memcpy(&value, bytes, 4); // little-endian, as the stream is
    return value;
}

bool headerAccepted(const char *header)
{
    const std::int32_t version = readInt32(header);
    // The version must be 0, 1 or 2, and the two ints and the byte after it must all be zero.
    return version >= 0 && version <= 2 && readInt32(header + 4) == 0 && readInt32(header + 8) == 0
           && header[12] == 0;
}

} // namespace

SecurityTemplateReader::SecurityTemplateReader(std::uint64_t streamSize)
    : m_loaded(std::make_unique<TgkSecurityTemplate>())
    , m_streamSize(streamSize)
    , m_wholeStream(true)
    , m_maxNodes(0)
{
}

SecurityTemplateReader::SecurityTemplateReader(TextOnly)
    : m_loaded(std::make_unique<TgkSecurityTemplate>())
    , m_streamSize(UINT64_MAX)
    , m_phase(Phase::Text)
    , m_wholeStream(false)
    , m_maxNodes(SIZE_MAX)
{
}

SecurityTemplateReader::~SecurityTemplateReader() = default;

void SecurityTemplateReader::addData(std::string_view bytes)
{
    if (m_phase == Phase::Finished || m_phase == Phase::Failed)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The template stream has already been read"));
    try {
        // Comparing against the remaining room, not received + size, cannot overflow even with the
        // UINT64_MAX of a text-only reader, and it keeps m_received at or below m_streamSize.
        if (bytes.size() > m_streamSize - m_received)
            throw Exception(DamagedStream);
        read(bytes);
    } catch (...) {
        m_phase = Phase::Failed;
        throw;
    }
}

void SecurityTemplateReader::read(std::string_view bytes)
{
    // Bytes after the ending NUL are counted here but parsed by no phase, since TextEnded matches
    // none of the branches below.
    m_received += bytes.size();
    if (m_phase == Phase::Head)
        readHead(bytes);
    if (m_phase == Phase::Records)
        readRecords(bytes);
    if (m_phase == Phase::Text)
        readText(bytes);
}

void SecurityTemplateReader::readHead(std::string_view &bytes)
{
    // Takes no more than the header and count need, so m_pending never holds record bytes.
    const std::size_t taken = std::min(bytes.size(), RecordsOffset - m_pending.size());
    // With a 16-byte header, pieces of 10 and 10 bytes give 10 pending and then 20: the header is
    // checked once, on the piece that crosses 16.
    const bool hadHeader = m_pending.size() >= HeaderSize;
    m_pending.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (!hadHeader && m_pending.size() >= HeaderSize) {
        // Copied before the check, so header() shows the bytes even when the version is refused.
        std::memcpy(m_header.data(), m_pending.data(), HeaderSize);
        if (!headerAccepted(m_pending.data()))
            throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Version mismatch. Cannot continue"));
    }
    if (m_pending.size() < RecordsOffset)
        return;

    // m_streamSize is at least RecordsOffset here, because addData let these bytes in, so the
    // bound below cannot wrap.
    const std::int32_t count = readInt32(m_pending.data() + HeaderSize);
    m_pending.clear();
    // The records are counted against the bytes the stream holds, and the text may hold no
    // more nodes than records, so a damaged stream never builds more than its size allows.
    if (count < 0 || static_cast<std::uint64_t>(count) > (m_streamSize - RecordsOffset) / RecordSize)
        throw Exception(DamagedStream);
    m_count = static_cast<std::size_t>(count);
    // The tree text may then add no more nodes than there are records; see addLine.
    m_maxNodes = m_count;
    m_loaded->d->FNodes.reserve(static_cast<std::uint32_t>(m_count));
    m_placed.assign(m_count, false);
    // A zero count goes straight to the text.
    m_phase = m_count > 0 ? Phase::Records : Phase::Text;
}

TSecurityNodeData &SecurityTemplateReader::recordAt(std::size_t slot) const
{
    // The fresh template numbers its nodes in the order they come, after its hidden root.
    return *m_loaded->d->FNodes.record(static_cast<std::uint32_t>(slot) + 1);
}

void SecurityTemplateReader::readRecords(std::string_view &bytes)
{
    // First completes a record that was cut at the end of the previous piece.
    if (!m_pending.empty()) {
        const std::size_t taken = std::min(bytes.size(), RecordSize - m_pending.size());
        m_pending.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (m_pending.size() < RecordSize)
            return;
        placeRecord(m_pending.data());
        m_pending.clear();
    }
    while (m_recordsRead < m_count && bytes.size() >= RecordSize) {
        placeRecord(bytes.data());
        bytes.remove_prefix(RecordSize);
    }
    // A partial record waits in m_pending, and the whole piece counts as consumed.
    if (m_recordsRead < m_count) {
        m_pending.assign(bytes);
        bytes = {};
        return;
    }
    m_phase = Phase::Text;
}

void SecurityTemplateReader::placeRecord(const char *bytes)
{
    // The stream position counts every record, including refused ones, so the positions compared
    // in checkRecords follow the stream order.
    const std::size_t position = m_recordsRead++;
    const std::int32_t index = readInt32(bytes + NodeIndexOffset);
    // Only the earliest out-of-range record is kept, since checkRecords needs just the first.
    if (index < 0 || static_cast<std::size_t>(index) >= m_count) {
        m_firstOutside = std::min(m_firstOutside, position);
        return;
    }
    const auto slot = static_cast<std::size_t>(index);
    // The first record for a slot keeps it; later ones are only listed by position for
    // checkRecords.
    if (m_placed[slot]) {
        m_repeats.emplace_back(position, slot);
        return;
    }
    m_placed[slot] = true;
    TSecurityNodeData &record = recordAt(slot);
    std::memcpy(&record, bytes, RecordSize);
    record.NodeIndex = static_cast<std::int32_t>(position);
}

void SecurityTemplateReader::readText(std::string_view bytes)
{
    // A NUL byte ends the whole text.
    if (const void *nul = std::memchr(bytes.data(), '\0', bytes.size())) {
        bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char *>(nul) - bytes.data()));
        // Once the NUL is seen no phase reads again, so the rest of the stream is ignored.
        m_phase = Phase::TextEnded;
    }
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        // A CR ended the previous line, possibly at the end of the last piece, so an LF right here
        // belongs to it.
        if (m_skipLineFeed) {
            m_skipLineFeed = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        const char *q = p;
        while (q < end && *q != '\r' && *q != '\n')
            ++q;
        // A line without its end stays in m_line until the next piece or finish().
        if (q == end) {
            m_line.append(p, q);
            break;
        }
        // When the whole line lies in this piece, it is passed without a copy.
        if (m_line.empty()) {
            addLine(std::string_view(p, static_cast<std::size_t>(q - p)));
        } else {
            m_line.append(p, q);
            addLine(m_line);
            m_line.clear();
        }
        // CR, LF and CR LF each end one line; "A\r\nB" gives two nodes, not an empty line between
        // them.
        m_skipLineFeed = *q == '\r';
        p = q + 1;
    }
}

void SecurityTemplateReader::addLine(std::string_view line)
{
    // Tabs and blanks both count as one level each, so "\t A" is at level 2.
    std::size_t level = 0;
    while (level < line.size() && (line[level] == '\t' || line[level] == ' '))
        ++level;
    const std::string_view nodeText = line.substr(level);

    TgkSecurityTemplate &t = *m_loaded;
    TTreeNode *parent = t.FRoot;
    // The first line goes under the root whatever its indent.
    if (m_previous) {
        const auto previousLevel = static_cast<std::size_t>(m_previous->FLevel);
        // With the previous node at level 1, a line at level 3 throws, level 2 becomes its child,
        // and level 0 or 1 climbs.
        if (level > previousLevel + 1)
            throw Exception("Invalid level (" + std::to_string(level) + ") for item \"" + std::string(nodeText) + "\"");
        if (level == previousLevel + 1) {
            parent = m_previous;
        } else {
            // A sibling of the previous node or of its ancestor at that level.
            const TTreeNode *sibling = m_previous;
            // With the previous node at level 3 and a line at level 1, this climbs to the level-1
            // ancestor, and the new node becomes that ancestor's sibling.
            while (static_cast<std::size_t>(sibling->FLevel) > level)
                sibling = t.ParentOf(sibling);
            parent = t.ParentOf(sibling);
        }
    }
    const auto position = static_cast<std::size_t>(t.FCount);
    // For a whole stream the limit is the record count; a text-only reader's SIZE_MAX is never
    // reached.
    if (position == m_maxNodes)
        throw Exception(DamagedStream);
    TTreeNode *node = t.NewNode(parent, nodeText);
    // Lines come in pre-order, so the node of line i is at position i, in the slot whose
    // record recordAt(i) is.
    if (position < m_count && m_placed[position]) {
        TSecurityNodeData *record = node->RecordSlot();
        // The record has a node now, so its stream position is no longer needed.
        record->NodeIndex = static_cast<std::int32_t>(position);
        node->FHasData = true;
        node->FImageIndex = node->FSelectedIndex = record->ImageIndex;
    }
    m_previous = node;
}

void SecurityTemplateReader::finish()
{
    if (m_phase == Phase::Finished || m_phase == Phase::Failed)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The template stream has already been read"));
    try {
        // A whole stream must end at exactly streamSize and must have reached the text; the NUL
        // itself is not required. A text-only reader skips both checks.
        if (m_wholeStream && (m_received != m_streamSize || m_phase == Phase::Head || m_phase == Phase::Records))
            throw Exception(DamagedStream);
        // Adds the last line, which had no line end.
        if (!m_line.empty())
            addLine(m_line);
        m_line.clear();
        if (m_wholeStream) {
            checkRecords();
            // The version is the header's first int.
            if (readInt32(reinterpret_cast<const char *>(m_header.data())) == 0)
                convertVersionZero();
        }
        m_phase = Phase::Finished;
    } catch (...) {
        m_phase = Phase::Failed;
        throw;
    }
}

void SecurityTemplateReader::checkRecords()
{
    // The first record, in stream order, that a reader attaching them one after the other
    // would refuse: one for a position outside the tree, or one for a position taken.
    const std::size_t nodes = static_cast<std::size_t>(m_loaded->FCount);
    // A placed slot past the last node never met addLine, so its NodeIndex still holds the stream
    // position of the record, and it counts as outside the tree.
    std::size_t outside = m_firstOutside;
    for (std::size_t slot = nodes; slot < m_count; ++slot)
        if (m_placed[slot])
            outside = std::min(outside, static_cast<std::size_t>(recordAt(slot).NodeIndex));
    std::size_t repeated = SIZE_MAX;
    // A repeat into a slot without a node is ignored: the first record in that slot already counts
    // as outside at an earlier position.
    for (const auto &[position, slot] : m_repeats)
        if (slot < nodes)
            repeated = std::min(repeated, position);
    // The fault that comes first in stream order decides the message: outside at position 2 and a
    // repeat at 7 gives "Invalid index", while outside at 5 and a repeat at 3 gives the
    // damaged-stream message.
    if (outside < repeated)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "Invalid index"));
    if (repeated != SIZE_MAX)
        throw Exception(DamagedStream);
    // Every position got at most one record, so fewer records than nodes leaves a node
    // without one.
    if (m_count != nodes)
        throw Exception(DamagedStream);
}

void SecurityTemplateReader::convertVersionZero()
{
    // Version 0 has no groups. Only root nodes classify as users, so every other record
    // gets pgNone; the roots are told apart by name.
    TgkSecurityTemplate &t = *m_loaded;
    // These are only buffers for the call below and are reused for every root; their contents are
    // not used here.
    std::string userName, password;
    for (std::uint32_t p = 0; p < static_cast<std::uint32_t>(t.FCount); ++p) {
        TTreeNode *node = t.AtPosition(p);
        TPredefinedGroup group = pgNone;
        if (node->FLevel == 0) {
            const TNodeType type = t.GetNodeTypeVersionCompatibility(node, userName, password);
            group = type == ntSupervisor ? pgSupervisor : type == ntUserRegular ? pgUsers : pgNone;
        }
        node->RecordSlot()->PredefinedGroup = group;
    }
}

} // namespace Wardwright
