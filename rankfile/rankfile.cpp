#include "rankfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

namespace {

// Records packed into large blocks that are never moved. Each record is stored as
// its sort key (length, then bytes) followed by its text and a NUL.
class RecordStore {
public:
    const unsigned char* Add(const unsigned char* pKey, uint32_t keyLength, const char* pText, size_t length) {
        size_t size = sizeof keyLength + keyLength + length + 1;
        if (size > left) {
            size_t blockSize = std::max(kBlockSize, size);
            blocks.emplace_back(new unsigned char[blockSize]);
            pFree = blocks.back().get();
            left = blockSize;
        }
        unsigned char* pRecord = pFree;
        std::memcpy(pRecord, &keyLength, sizeof keyLength);
        if (keyLength) std::memcpy(pRecord + sizeof keyLength, pKey, keyLength);
        std::memcpy(pRecord + sizeof keyLength + keyLength, pText, length);
        pRecord[size - 1] = '\0';
        pFree += size;
        left -= size;
        return pRecord;
    }

    static uint32_t KeyLength(const unsigned char* pRecord) {
        uint32_t keyLength;
        std::memcpy(&keyLength, pRecord, sizeof keyLength);
        return keyLength;
    }
    static const unsigned char* Key(const unsigned char* pRecord) { return pRecord + sizeof(uint32_t); }
    static const char* Text(const unsigned char* pRecord) {
        return reinterpret_cast<const char*>(pRecord + sizeof(uint32_t) + KeyLength(pRecord));
    }

private:
    static constexpr size_t kBlockSize = size_t(1) << 22;
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    unsigned char* pFree = nullptr;
    size_t left = 0;
};

// The sort key of a record: every key field, article left out under /T, folded,
// each followed by a 0 byte, and the 0 bytes at the end dropped (so empty trailing
// key fields cost nothing). Since no field holds a 0 byte, comparing two such keys
// byte by byte, a key that is the beginning of another first, orders the records
// exactly as comparing them field by field does.
class KeyMaker {
public:
    KeyMaker(std::vector<int> keys, bool fTitle) : keys(std::move(keys)), fTitle(fTitle) {}

    // Builds the key of the record text [p, p + length) into `key`.
    void Make(const char* p, size_t length, std::vector<unsigned char>& key) const {
        key.clear();
        const unsigned char* text = reinterpret_cast<const unsigned char*>(p);
        const unsigned char* end = text + length;
        size_t zeros = 0;  // field ends not yet written: only a later non-empty field needs them
        for (int field : keys) {
            const unsigned char* b = text;
            for (int k = 1; k < field && b; ++k) {
                const void* tab = std::memchr(b, '\t', static_cast<size_t>(end - b));
                b = tab ? static_cast<const unsigned char*>(tab) + 1 : nullptr;
            }
            if (b) {
                const void* tab = std::memchr(b, '\t', static_cast<size_t>(end - b));
                const unsigned char* e = tab ? static_cast<const unsigned char*>(tab) : end;
                b = SkipArticle(b, e);
                if (b < e) {
                    key.insert(key.end(), zeros, 0);
                    zeros = 0;
                    for (; b < e; ++b) key.push_back(FoldCase(*b));
                }
            }
            ++zeros;
        }
    }

private:
    const unsigned char* SkipArticle(const unsigned char* p, const unsigned char* e) const {
        if (!fTitle) return p;
        size_t length = static_cast<size_t>(e - p);
        if (length >= 4 && FoldCase(p[0]) == 'T' && FoldCase(p[1]) == 'H' && FoldCase(p[2]) == 'E' && p[3] == ' ')
            return p + 4;
        if (length >= 3 && FoldCase(p[0]) == 'A' && FoldCase(p[1]) == 'N' && p[2] == ' ') return p + 3;
        if (length >= 2 && FoldCase(p[0]) == 'A' && p[1] == ' ') return p + 2;
        return p;
    }

    std::vector<int> keys;
    bool fTitle;
};

// A record in the sort: the first 16 bytes of its key, zero-padded, as two
// big-endian numbers, so that most comparisons never touch the record itself.
struct Entry {
    uint64_t high;
    uint64_t low;
    const unsigned char* pRecord;
};

constexpr uint32_t kPrefixLength = 16;

uint64_t BigEndian(const unsigned char* p, size_t available) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) value = (value << 8) | (i < available ? p[i] : 0u);
    return value;
}

Entry MakeEntry(const unsigned char* pRecord) {
    const unsigned char* key = RecordStore::Key(pRecord);
    size_t length = RecordStore::KeyLength(pRecord);
    return {BigEndian(key, length), BigEndian(key + 8, length > 8 ? length - 8 : 0), pRecord};
}

struct EntryLess {
    bool operator()(const Entry& a, const Entry& b) const {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        uint32_t la = RecordStore::KeyLength(a.pRecord);
        uint32_t lb = RecordStore::KeyLength(b.pRecord);
        // Equal zero-padded prefixes and a key that fits in them: that key is the
        // beginning of the other one.
        if (la <= kPrefixLength || lb <= kPrefixLength) return la < lb;
        int result = std::memcmp(RecordStore::Key(a.pRecord) + kPrefixLength,
                                 RecordStore::Key(b.pRecord) + kPrefixLength, std::min(la, lb) - kPrefixLength);
        return result < 0 || (result == 0 && la < lb);
    }
};

void WriteHelp(Tool& tool) {
    tool.HelpTitle("RANKFILE, Tab Delimited File Sort, Version 1.02");
    tool.Help({
        "Sorts a tab-delimited text file database using the specified fields as keys.",
        "Input comes from standard input, and output goes to standard output.",
        "",
        "Usage:  RANKFILE [/F] [/T] [field [field [field [...]]]]",
        "",
        " /F         The first line of the input contains a list of field names, and",
        "            should remain first in the output.",
        " /T         Fields may contain titles.  Ignore the words \"The\", \"A\", or \"An\"",
        "            at the beginning of field names when sorting.",
        " field      The field number or name to use as the sort key (1 = first field).",
        "            If more that one field is specified, the first is most significant.",
        "",
    });
    tool.HelpLimits();
}

// Reads every record, sorts and writes them. False when memory ran out.
bool SortRecords(Tool& tool, const KeyMaker& keyMaker) {
    try {
        RecordStore store;
        std::vector<Entry> entries;
        std::vector<unsigned char> key;
        const char* piece;
        size_t length;
        while (tool.ReadPiece(piece, length)) {
            const void* nul = std::memchr(piece, '\0', length);
            if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - piece);
            const void* lf = std::memchr(piece, '\n', length);
            if (lf) length = static_cast<size_t>(static_cast<const char*>(lf) - piece);
            keyMaker.Make(piece, length, key);
            entries.push_back(MakeEntry(store.Add(key.data(), static_cast<uint32_t>(key.size()), piece, length)));
        }
        std::stable_sort(entries.begin(), entries.end(), EntryLess());
        for (const Entry& entry : entries) {
            const char* text = RecordStore::Text(entry.pRecord);
            tool.output.PutPlain(text, std::strlen(text));
            tool.output.NewLine();
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

int RunRankfile(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("RANKFILE", in, out, err);
    std::deque<FieldIdentifier> keyList;
    bool fHelp = false;
    bool fTitleLine = false;
    bool fTitle = false;

    int status = ScanArguments(
        tool, args, OptionVariant::AllLetters, fHelp,
        [&](char letter, const std::string&, size_t&) {
            switch (letter) {
                case 'F':
                    fTitleLine = true;
                    return true;
                case 'T':
                    fTitle = true;
                    return true;
                default:
                    return false;
            }
        },
        [&](size_t& i) {
            keyList.emplace_back(args[i].c_str());
            return 0;
        });
    if (status) return status;

    if (fHelp) {
        WriteHelp(tool);
        return tool.Finish();
    }
    if (keyList.empty()) keyList.emplace_back(1);

    KestoLine titleLine;
    tool.PassTitleLine(titleLine, fTitleLine);
    if (int status = tool.ResolveNames(titleLine)) return status;

    // A key given again never decides: records equal in it were equal the first time.
    std::vector<int> keys;
    std::unordered_set<int> seen;
    for (const FieldIdentifier& key : keyList) {
        int field = std::max(1, static_cast<int>(key));
        if (seen.insert(field).second) keys.push_back(field);
    }
    if (!SortRecords(tool, KeyMaker(std::move(keys), fTitle))) {
        tool.output.Flush();
        return tool.FailAlone("Not enough memory.");
    }
    return tool.Finish();
}
