// The settings tree (collections of named objects holding key/value items) and its XML settings file.
#pragma once

#include "core/base/OruList.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CV3;
class CMat;
class CSafeInt;
class CSafeDbl;
class CESetCol;
class CESet;

// One key and its value text.
class CESetItm {
public:
    CESetItm() = default;
    CESetItm(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}

    std::string key;
    std::string value;
};

// A named, typed object: its items in order of addition, and free data lines. One Item call per key
// serves both directions: a storing tree writes the value, a loading tree finds the key and parses it
// back, leaving the variable alone when the key is missing or the text does not parse.
class CESetObj : public CList_Mgd<CESetItm> {
public:
    CESetObj(std::string objName = std::string(), std::string objType = std::string());
    ~CESetObj() override;
    CESetObj(const CESetObj&) = delete;
    CESetObj& operator=(const CESetObj&) = delete;

    int IsStoring() const;
    int IsLoading() const { return IsStoring() ? 0 : 1; }

    // Finds the first item with the key at or after the cursor, going on at the head past the last
    // item (so of several items with one key, each read takes the next); the cursor then stands
    // after the hit. 1 and the value copied on a hit; 0, value and cursor untouched on a miss. Keys
    // are found through an index in any order at the same cost. The index is rebuilt when the list's
    // head or tail has changed since (items added at either end, directly through AddTail too);
    // items are not inserted into or removed from the middle of a tree being read.
    int GetItm(const std::string& key, std::string& value);

    // Appends an item or a data line with printf-style text (formatted in the "C" locale).
    void Add(const std::string& key, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void Data(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    void Item(const std::string& key, unsigned char& v);
    void Item(const std::string& key, char& v);
    // Written "0x%x" of the low 32 bits; read only with the lower-case "0x" prefix.
    void Item(const std::string& key, unsigned long& v);
    void Item(const std::string& key, short& v);
    void Item(const std::string& key, unsigned short& v);
    void Item(const std::string& key, int& v);
    void Item(const std::string& key, unsigned int& v);
    void Item(const std::string& key, float& v);
    void Item(const std::string& key, double& v);
    void Item(const std::string& key, std::string& v);
    void Item(const std::string& key, CV3& v);
    void Item(const std::string& key, CMat& v);
    void Item(const std::string& key, CSafeInt& v);
    void Item(const std::string& key, CSafeDbl& v);
    // A number with the range its owner can use: written as the plain kind; a value read outside
    // lo..hi is held to the nearer end, and said (Replaced).
    void Item(const std::string& key, int& v, int lo, int hi);
    void Item(const std::string& key, double& v, double lo, double hi);

    // Says that the value of key was not taken as the file held it; why says what was done instead.
    // Said once per key of an object, and only by a loading tree.
    void Replaced(const std::string& key, const std::string& why);

    // A pointer item is only read: an empty text or "NULL" gives null, any other text goes to lookup
    // (text -> pointer) and its result is stored. Nothing is written for it.
    template <class T, class Lookup> void Item(const std::string& key, T*& p, Lookup lookup)
    {
        std::string text;
        if (IsStoring() || !GetItm(key, text))
            return;
        p = (text.empty() || text == "NULL") ? nullptr : static_cast<T*>(lookup(text));
    }

    // Index entries examined by key searches so far (one per search, whatever the order of reads).
    uint64_t SearchSteps() const { return m_steps; }

    std::string name;
    std::string type;
    COruPtr* cursor = nullptr;
    CESetCol* col = nullptr;
    CList_Mgd<std::string> lines;

private:
    // Brings the index up to the list when items were added or removed since it was built.
    void Reindex();
    // An unsigned value of which a field of the given bits takes the low bits (said when it does not fit):
    // true and low set when the key is there and reads as a number.
    bool ReadLowBits(const std::string& key, int bits, uint32_t& low);
    // A value text that does not read as its kind (what it should be: "a whole number" ...).
    void Refused(const std::string& key, const std::string& text, const char* kind);

    uint64_t m_steps = 0;
    // One item of a key: its ordinal in the list, the item and the position after it (the cursor
    // after a hit), kept here so a lookup touches no list node.
    struct Hit {
        size_t ord;
        const CESetItm* item;
        COruPtr* next;
    };
    // A key's items in list order: the first inline (most keys have one), the others after it.
    struct Slot {
        Hit first;
        std::vector<Hit> more;
    };
    std::unordered_map<std::string, Slot> m_byKey;
    // Ordinal of every indexed position, to place the cursor among a key's items.
    std::unordered_map<const COruPtr*, size_t> m_ordinal;
    // The ordinal of the cursor this search left, saving a look into m_ordinal on the next.
    const COruPtr* m_lastCursor = nullptr;
    size_t m_lastCursorOrd = 0;
    const COruPtr* m_indexedHead = nullptr;
    const COruPtr* m_indexedTail = nullptr;
};

// A named collection of objects.
class CESetCol : public CList_Mgd<CESetObj> {
public:
    explicit CESetCol(std::string colName = std::string());
    ~CESetCol() override;
    CESetCol(const CESetCol&) = delete;
    CESetCol& operator=(const CESetCol&) = delete;

    CESetObj* AddObj(const std::string& objName, const std::string& objType);
    CESetObj* GetObj(const std::string& objName) const;
    int IsStoring() const;
    int IsLoading() const { return IsStoring() ? 0 : 1; }

    std::string name;
    CESet* set = nullptr;
};

// The whole settings file in memory, built once in one direction.
class CESet : public CList_Mgd<CESetCol> {
public:
    explicit CESet(int storingMode = 1);
    ~CESet() override;
    CESet(const CESet&) = delete;
    CESet& operator=(const CESet&) = delete;

    CESetCol* AddCol(const std::string& colName);
    CESetCol* GetCol(const std::string& colName) const;

    // Writes the file in one step: the old file is replaced only once the new one is complete.
    // 1 on success, 0 when it could not be written (the old file is then untouched).
    int Save(const std::string& path) const;
    // Adds the file's collections after any already held. 1 when the file could be read, 0 if not.
    int Load(const std::string& path);
    // The same from the file's bytes already in memory. Returns what is wrong with the file (no
    // closing root element, no item at all), empty when it is whole; Load reports it on the console.
    std::string LoadText(std::string_view bytes);
    // What Load found wrong with the file it read, empty when it was whole: a caller that will write
    // over the file keeps a damaged one first.
    const std::string& Damage() const { return m_damage; }
    // What the file held that was not taken as it stood, one line each in the order found: a line too
    // long to be a setting, a run of lines no setting pattern reads, a value or data line cut at a raw
    // quote or '<', or a value its reader refused or held to its range ("Object/Key: why").
    // The loader says them once the tree has been applied.
    const std::vector<std::string>& Replaced() const { return m_replaced; }
    // Adds to this tree copies of what the tree from (read from the file this one replaces) holds and this
    // one has nothing of: every collection of a name it lacks, and in each collection it holds, every object
    // of a name that collection lacks. What a save fills is what its run made; a window, port or page that
    // a start's level or mode never made keeps its settings for the run that makes it again. Each copy goes
    // after the one it followed in from (its copy or the namesake here), so the file keeps its order.
    void KeepUnmade(const CESet& from);
    // The longest line of a settings file: no setting the program writes comes near it, and a longer
    // one (an edited or hostile file) is skipped whole and said rather than taken into a window.
    static constexpr size_t kLongestLine = 64 * 1024;

    const int storing;

private:
    friend class CESetObj;
    // Adds a line to Replaced, once per key of an object.
    void NoteReplaced(const CESetObj* obj, const std::string& key, const std::string& why);
    // Consecutive lines of a file that no setting pattern reads: their numbers (first 0: none) and the first.
    struct UnreadLines {
        size_t first = 0;
        size_t last = 0;
        std::string firstText;
    };
    // Adds a run of unread lines to Replaced.
    void NoteUnread(const UnreadLines& unread);

    std::string m_damage;
    std::vector<std::string> m_replaced;
    std::set<std::pair<const CESetObj*, std::string>> m_replacedKeys;
};
