#pragma once

#include <Wardwright/wardwright_model_export.h>

#include <Wardwright/gkSecurityTemplate.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Wardwright {

// Reads a template stream that arrives in pieces (a file or a stored value read a chunk
// at a time) and builds the template aside as the bytes come: the records go straight
// into the record storage of the template being built, the lines of the tree text
// straight into its nodes, so no copy of the whole stream is ever held. Once finish()
// has found the whole stream sound, TgkSecurityTemplate::LoadFromStreamSecurity(reader)
// takes the template over; a reader that threw is spent and its template is discarded,
// so nothing a caller holds changes until the stream is known to be sound.
//
// Faults are raised as Exception with the messages of LoadFromStreamSecurity, in the
// same order of precedence as for a stream read whole: "Version mismatch. Cannot
// continue" as soon as the header is refused, "Invalid level (%d) for item "%s"" for the
// tree text, then "Invalid index" and "Damaged template stream" for the records.
class WARDWRIGHT_MODEL_EXPORT SecurityTemplateReader
{
public:
    // streamSize: the length of the whole stream, which bounds the record count so that a
    // damaged count never makes the reader allocate beyond what the stream can fill.
    explicit SecurityTemplateReader(std::uint64_t streamSize);
    ~SecurityTemplateReader();
    SecurityTemplateReader(const SecurityTemplateReader &) = delete;
    SecurityTemplateReader &operator=(const SecurityTemplateReader &) = delete;

    // Reads the next bytes of the stream. Throws Exception on a fault, or when the bytes
    // run beyond streamSize.
    void addData(std::string_view bytes);
    // Ends the stream: throws Exception when fewer than streamSize bytes came or the stream
    // is not sound. Afterwards isFinished() is true.
    void finish();
    bool isFinished() const { return m_phase == Phase::Finished; }

    // Whether the 16 header bytes have arrived; header() holds them (zeros before).
    bool hasHeader() const { return m_received >= sizeof(TStreamHeader); }
    const TStreamHeader &header() const { return m_header; }

private:
    friend class TgkSecurityTemplate;
    enum class Phase { Head, Records, Text, TextEnded, Finished, Failed };
    struct TextOnly {};

    // A reader of a bare tree text (TgkSecurityTemplate::LoadFromStream): no header, no
    // records, no limit on the nodes.
    explicit SecurityTemplateReader(TextOnly);

    void read(std::string_view bytes);
    void readHead(std::string_view &bytes);
    void readRecords(std::string_view &bytes);
    void placeRecord(const char *bytes);
    TSecurityNodeData &recordAt(std::size_t slot) const;
    void readText(std::string_view bytes);
    void addLine(std::string_view line);
    void checkRecords();
    void convertVersionZero();

    std::unique_ptr<TgkSecurityTemplate> m_loaded;
    std::uint64_t m_streamSize;
    std::uint64_t m_received = 0;
    Phase m_phase = Phase::Head;
    bool m_wholeStream; // false for a bare tree text
    TStreamHeader m_header{};

    // A header or record cut between two pieces.
    std::string m_pending;

    // The records, placed at their NodeIndex beside the nodes to come in the template being built.
    // Until its node comes a placed record's NodeIndex holds its position in the stream
    // instead (its slot tells the NodeIndex), which decides between faults as a whole read
    // would for records that get no node.
    std::size_t m_count = 0;
    std::size_t m_recordsRead = 0;
    std::vector<bool> m_placed;
    std::size_t m_firstOutside = SIZE_MAX;                    // first record outside 0 to count - 1
    std::vector<std::pair<std::size_t, std::size_t>> m_repeats; // (position, slot) of repeated slots

    // The tree text: a line cut between pieces, and whether a LF right after is the end
    // of a CR LF already seen.
    std::string m_line;
    bool m_skipLineFeed = false;
    TTreeNode *m_previous = nullptr;
    std::size_t m_maxNodes;
};

} // namespace Wardwright
