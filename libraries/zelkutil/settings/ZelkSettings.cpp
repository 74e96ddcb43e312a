// ZelkSettings.cpp - the settings store: the model and its access operations,
// reading a settings document, and saving it under the file's lock.
//
// Sections:
//   1. The state and the text bridge
//   2. The model: composite keys and the access operations
//   3. The document: reading it, finding and changing its elements
//   4. The file: open, save
//
// The maps work in std::string (UTF-8); a TStr is made only where the caller
// gets one, and a copy that runs out of memory makes the operation fail as a
// whole. Every public member catches what TinyXML or the standard library
// throws (bad_alloc) and reports false.
#include <zelkutil/ZelkSettings.h>

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "environment/text_bridge.h"
#include "platform/port_filewrite.h"
#include "platform/port_fileread.h"
#include "platform/port_files.h"
#include "platform/port_security.h"
#include "settings/settings_lock.h"
#include "settings/settings_print.h"
#include "xml/xml_reader.h"

using zelk::environment::textOf;
using zelk::environment::toTStr;

// ---------------------------------------------------------------------------
// 1. The state and the text bridge
// ---------------------------------------------------------------------------

namespace zelk::settings {

// The order of every internal map: bytes, as TStr compares. A comparator of
// hidden visibility keeps the maps' instantiations out of the exported symbols.
struct __attribute__((visibility("hidden"))) ByteOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};

using TextMap = std::map<std::string, std::string, ByteOrder>;
using TextSet = std::set<std::string, ByteOrder>;
// The caches are only looked up, never walked in order: hashed.
struct __attribute__((visibility("hidden"))) TextHash {
  size_t operator()(const std::string& s) const { return std::hash<std::string_view>()(s); }
};
using ElementMap = std::unordered_map<std::string, TiXmlElement*, TextHash>;

// The values read from a document: composite key -> value, each key once,
// with the key's first Data element in the first Section of its name (null
// when it has none there). Filled once per read; afterwards the values are
// only looked up and only the element of an entry changes. The entries stand
// in the order read, found by key through an open-addressed table of their
// places (no node per value); the key order, needed only to visit a section,
// is worked out when it is first asked for.
struct __attribute__((visibility("hidden"))) ValueEntry {
  std::string first;   // the composite key
  std::string second;  // the value
  TiXmlElement* data;
  size_t hash;
};

class __attribute__((visibility("hidden"))) ValueList {
 public:
  // Adds an entry unless the key has one already (the first added wins);
  // `repeated` tells whether both the known entry and this one have an
  // element (a second Data of the key in the first Section of its name).
  void add(std::string&& key, std::string&& value, TiXmlElement* data, bool& repeated) {
    repeated = false;
    const size_t hash = std::hash<std::string_view>()(key);
    if (mEntries.size() * 2 >= mSlots.size()) grow();
    size_t slot = hash & (mSlots.size() - 1);
    for (; mSlots[slot] != 0; slot = (slot + 1) & (mSlots.size() - 1)) {
      const ValueEntry& known = mEntries[mSlots[slot] - 1];
      if (known.hash == hash && known.first == key) {
        repeated = known.data != nullptr && data != nullptr;
        return;
      }
    }
    mEntries.push_back(ValueEntry{std::move(key), std::move(value), data, hash});
    mSlots[slot] = mEntries.size();
    mOrder.clear();
  }
  void clear() {
    std::vector<ValueEntry>().swap(mEntries);
    std::vector<size_t>().swap(mSlots);
    std::vector<size_t>().swap(mOrder);
  }
  bool empty() const { return mEntries.empty(); }
  // The entry of `key`, null when there is none.
  const ValueEntry* find(std::string_view key) const {
    if (mSlots.empty()) return nullptr;
    const size_t hash = std::hash<std::string_view>()(key);
    for (size_t slot = hash & (mSlots.size() - 1); mSlots[slot] != 0; slot = (slot + 1) & (mSlots.size() - 1)) {
      const ValueEntry& known = mEntries[mSlots[slot] - 1];
      if (known.hash == hash && known.first == key) return &known;
    }
    return nullptr;
  }
  // The element of the key's entry, null when the key has none.
  TiXmlElement* elementOf(std::string_view key) const {
    const ValueEntry* at = find(key);
    return at != nullptr ? at->data : nullptr;
  }
  // Forgets the element of the key's entry when it is `data`.
  void forget(std::string_view key, const TiXmlElement* data) {
    const ValueEntry* at = find(key);
    if (at != nullptr && at->data == data) mEntries[static_cast<size_t>(at - mEntries.data())].data = nullptr;
  }
  // Calls `visit(entry)` for every entry whose key starts with `prefix`, in
  // key order. Throws std::bad_alloc when the order cannot be worked out.
  template <class Visit>
  void forEachIn(const std::string& prefix, Visit visit) const {
    // Plain pointers for the algorithms: the iterators' comparison would make
    // a standard-library object an exported symbol of unoptimised builds.
    if (mOrder.size() != mEntries.size()) {
      std::vector<size_t> order(mEntries.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.data(), order.data() + order.size(),
                [&](size_t a, size_t b) { return ByteOrder()(mEntries[a].first, mEntries[b].first); });
      mOrder.swap(order);
    }
    const size_t* const first = mOrder.data();
    const size_t* const last = first + mOrder.size();
    const size_t* at = std::lower_bound(first, last, prefix, [&](size_t e, const std::string& p) {
      return ByteOrder()(mEntries[e].first, p);
    });
    for (; at != last && mEntries[*at].first.compare(0, prefix.size(), prefix) == 0; ++at) visit(mEntries[*at]);
  }

 private:
  // Doubles the table (16 places at first) and puts every entry in it again.
  void grow() {
    std::vector<size_t> slots(mSlots.empty() ? 16 : mSlots.size() * 2, 0);
    for (size_t i = 0; i < mEntries.size(); ++i) {
      size_t slot = mEntries[i].hash & (slots.size() - 1);
      while (slots[slot] != 0) slot = (slot + 1) & (slots.size() - 1);
      slots[slot] = i + 1;
    }
    mSlots.swap(slots);
  }

  std::vector<ValueEntry> mEntries;
  std::vector<size_t> mSlots;          // place + 1 of an entry, 0 for a free slot
  mutable std::vector<size_t> mOrder;  // places in key order, once asked for
};

// Element pointers in a set, in the same way.
struct __attribute__((visibility("hidden"))) ElementOrder {
  bool operator()(const TiXmlElement* a, const TiXmlElement* b) const { return std::less<>()(a, b); }
};
using ElementSet = std::set<const TiXmlElement*, ElementOrder>;

}  // namespace zelk::settings

// Everything of a store but its two flags and its path.
struct ZelkSettingsState {
  using Map = zelk::settings::TextMap;

  TiXmlDocument document;
  TiXmlElement* root = nullptr;
  zelk::settings::ValueList values;  // composite key -> value, as read from the document
  Map pendingSets;      // composite key -> value set since loading
  Map pendingRemovals;  // composite key -> the value it had
  zelk::settings::ElementMap sectionCache;  // section name -> Section element
  // composite key -> Data element, for the elements that `values` does not
  // hold: those added since the document was read, and those found by a walk.
  zelk::settings::ElementMap dataCache;

  // The caches are filled while the document is read, so that a miss need not
  // walk the document. A miss still walks where the cache cannot be complete:
  // a section name that more than one Section element carries (after the first
  // is removed, the next one is found), a Section that was not indexed when
  // read (such a later one), and a key that more than one Data element of an
  // indexed Section carries (after the first is removed).
  zelk::settings::TextSet repeatedSections;
  zelk::settings::ElementSet indexedSections;
  zelk::settings::TextSet repeatedKeys;

  // The file the document was read from and its bytes, while the document is
  // unchanged since: reading the same bytes of the same file again gives the
  // same document, so it is not parsed again.
  bool pristine = false;
  std::string sourcePath;
  std::string sourceBytes;
};

namespace {

using State = ZelkSettingsState;

constexpr char kRoot[] = "ZelkSettings";
constexpr char kSection[] = "Section";
constexpr char kData[] = "Data";
constexpr char kName[] = "Name";
constexpr char kKey[] = "Key";

// m[key] = value without operator[] (whose piecewise construction would make
// the standard library's std::piecewise_construct an exported symbol of
// unoptimised builds).
template <class Map, class Value>
void assign(Map& m, const std::string& key, Value&& value) {
  if (auto at = m.find(key); at != m.end()) {
    at->second = std::forward<Value>(value);
  } else {
    m.emplace(key, std::forward<Value>(value));
  }
}

// A caller's text is usable when it is not empty and holds no "/".
bool isName(std::string_view text) { return !text.empty() && text.find('/') == text.npos; }

std::string makeKey(std::string_view section, std::string_view name) {
  if (section.empty() || name.empty()) return std::string();
  std::string key;
  key.reserve(section.size() + 1 + name.size());
  key.append(section).append(1, '/').append(name);
  return key;
}

// Section and name of a composite key. Names never hold "/", so the key has
// exactly one.
void splitKey(const std::string& key, std::string& section, std::string& name) {
  const size_t last = key.rfind('/');
  const size_t before = last == 0 || last == std::string::npos ? std::string::npos : key.rfind('/', last - 1);
  const size_t start = before == std::string::npos ? 0 : before + 1;
  // assign reuses the strings' room: one key after another allocates nothing.
  if (last == std::string::npos) {
    section.clear();
    name.assign(key);
  } else {
    section.assign(key, start, last - start);
    name.assign(key, last + 1, std::string::npos);
  }
}

bool inSection(const std::string& key, const std::string& prefix) {
  return key.compare(0, prefix.size(), prefix) == 0;
}

std::string nameOf(const std::string& key) { return key.substr(key.rfind('/') + 1); }

const char* attributeOf(const TiXmlElement* e, const char* name) {
  const char* value = e->Attribute(name);
  return value != nullptr ? value : "";
}

// The UTF-16 form of a path in drive form; empty when memory ran out.
std::u16string wideOf(std::string_view path) { return zelk::port::pathFromUtf8(path); }

// ---------------------------------------------------------------------------
// 3. The document
// ---------------------------------------------------------------------------

void resetState(State& st, bool keep) {
  st.document.Clear();
  st.document.ClearError();
  st.root = nullptr;
  st.sectionCache.clear();
  st.dataCache.clear();
  st.values.clear();
  st.repeatedSections.clear();
  st.indexedSections.clear();
  st.repeatedKeys.clear();
  st.pristine = false;
  st.sourcePath.clear();
  st.sourceBytes.clear();
  if (keep) return;
  st.pendingSets.clear();
  st.pendingRemovals.clear();
}

TiXmlDeclaration* newDeclaration() { return new TiXmlDeclaration("1.0", "UTF-8", "yes"); }

bool createEmpty(State& st) {
  st.document.Clear();
  st.document.LinkEndChild(newDeclaration());
  st.root = new TiXmlElement(kRoot);
  st.document.LinkEndChild(st.root);
  return true;
}

// Fills the values and the caches from a parsed document. The first
// occurrence of a key wins for the values; the caches hold the first Section
// of each name and the first Data of each key in it, as the lookups would find
// them. Names holding "/" are not supported by the keys: such sections and
// values are skipped (and stay in the file).
bool readDocument(State& st) {
  TiXmlNode* first = st.document.FirstChild();
  if (first != nullptr && first->ToDeclaration() == nullptr)
    st.document.InsertBeforeChild(first, TiXmlDeclaration("1.0", "UTF-8", "yes"));
  st.root = st.document.FirstChildElement(kRoot);
  if (st.root == nullptr) return false;
  if (st.root->FirstChild() == nullptr) return true;
  for (TiXmlElement* s = st.root->FirstChildElement(kSection); s != nullptr;
       s = s->NextSiblingElement(kSection)) {
    const std::string section = attributeOf(s, kName);
    if (!isName(section)) continue;
    const bool primary = st.sectionCache.emplace(section, s).second;
    if (primary) {
      st.indexedSections.insert(s);
    } else {
      st.repeatedSections.insert(section);
    }
    for (TiXmlElement* d = s->FirstChildElement(kData); d != nullptr; d = d->NextSiblingElement(kData)) {
      const char* key = attributeOf(d, kKey);
      if (!isName(key)) continue;
      std::string composite = makeKey(section, key);
      const TiXmlNode* child = d->FirstChild();
      const TiXmlText* text = child != nullptr ? child->ToText() : nullptr;
      std::string value = text != nullptr ? text->ValueStr() : std::string();
      bool repeated = false;
      // add moves the key only when it takes it, and then it is no repeat.
      st.values.add(std::move(composite), std::move(value), primary ? d : nullptr, repeated);
      if (repeated) st.repeatedKeys.insert(composite);
    }
  }
  return !st.values.empty();
}

TiXmlElement* findSection(State& st, const std::string& name) {
  if (st.root == nullptr || name.empty()) return nullptr;
  if (auto hit = st.sectionCache.find(name); hit != st.sectionCache.end()) return hit->second;
  if (st.repeatedSections.count(name) == 0) return nullptr;
  for (TiXmlElement* s = st.root->FirstChildElement(kSection); s != nullptr;
       s = s->NextSiblingElement(kSection)) {
    const char* n = s->Attribute(kName);
    if (n != nullptr && name == n) {
      st.sectionCache.emplace(name, s);
      return s;
    }
  }
  return nullptr;
}

// `key` is makeKey of the section's Name attribute and `name`.
TiXmlElement* findData(State& st, TiXmlElement* section, const std::string& name, const std::string& key) {
  if (section == nullptr || name.empty()) return nullptr;
  if (!st.dataCache.empty()) {
    if (auto hit = st.dataCache.find(key); hit != st.dataCache.end()) return hit->second;
  }
  if (st.indexedSections.count(section) != 0) {
    if (TiXmlElement* d = st.values.elementOf(key)) return d;
    if (st.repeatedKeys.count(key) == 0) return nullptr;
  }
  for (TiXmlElement* d = section->FirstChildElement(kData); d != nullptr; d = d->NextSiblingElement(kData)) {
    const char* k = d->Attribute(kKey);
    if (k != nullptr && name == k) {
      st.dataCache.emplace(key, d);
      return d;
    }
  }
  return nullptr;
}

// `key` is makeKey(section, name).
bool writeValue(State& st, const std::string& section, const std::string& name, const std::string& key,
                const std::string& value) {
  if (st.root == nullptr || section.empty() || name.empty() || value.empty()) return false;
  TiXmlElement* s = findSection(st, section);
  if (s == nullptr) {
    // No Section of this name: the new one is the first, as a walk would find it.
    s = new TiXmlElement(kSection);
    s->SetAttribute(kName, section);
    st.root->LinkEndChild(s);
    assign(st.sectionCache, section, s);
    st.indexedSections.insert(s);
  }
  if (TiXmlElement* d = findData(st, s, name, key)) {
    TiXmlNode* child = d->FirstChild();
    if (child == nullptr) {
      d->LinkEndChild(new TiXmlText(value));
      return true;
    }
    TiXmlText* text = child->ToText();
    if (text == nullptr) return false;
    text->SetValue(value);  // the same as a new text node in its place
    text->SetCDATA(false);
    return true;
  }
  TiXmlElement* d = new TiXmlElement(kData);
  d->SetAttribute(kKey, name);
  d->LinkEndChild(new TiXmlText(value));
  s->LinkEndChild(d);
  assign(st.dataCache, key, d);
  return true;
}

// `key` is makeKey(section, name).
bool eraseValue(State& st, const std::string& section, const std::string& name, const std::string& key) {
  if (st.root == nullptr || section.empty() || name.empty()) return false;
  TiXmlElement* s = findSection(st, section);
  TiXmlElement* d = findData(st, s, name, key);
  if (s == nullptr || d == nullptr) return false;
  st.dataCache.erase(key);
  st.values.forget(key, d);
  TiXmlNode* parent = d->Parent();
  parent->RemoveChild(d);
  if (s->FirstChild() == nullptr) {
    st.indexedSections.erase(s);
    st.sectionCache.erase(section);
    st.root->RemoveChild(s);
  }
  return true;
}

bool applyPending(State& st) {
  std::string section, name;
  for (const auto& [key, value] : st.pendingSets) {
    splitKey(key, section, name);
    writeValue(st, section, name, key, value);
  }
  for (const auto& entry : st.pendingRemovals) {
    splitKey(entry.first, section, name);
    eraseValue(st, section, name, entry.first);
  }
  return true;
}

// The directory part of a path in drive form ("" for a bare name).
std::string dirOf(std::string_view path) {
  const size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return path.size() >= 2 && path[1] == ':' ? std::string(path.substr(0, 2)) : std::string();
  // Keep the separator of a root ("C:\", "\").
  const bool root = last == 0 || (last == 2 && path[1] == ':');
  return std::string(path.substr(0, root ? last + 1 : last));
}

enum class Presence { kPresent, kMissing, kUnknown };

Presence presenceOf(const std::u16string& wide) {
  zelk::port::Stat64i32 record{};
  if (zelk::port::wstat64i32(wide.c_str(), &record) == 0) return Presence::kPresent;
  return errno == ENOENT || errno == ENOTDIR ? Presence::kMissing : Presence::kUnknown;
}

}  // namespace

// ---------------------------------------------------------------------------
// 2. The model
// ---------------------------------------------------------------------------

ZelkSettings::ZelkSettings() : ZelkSettings(false) {}

namespace {

// A new state, or null when memory runs out.
ZelkSettingsState* newState() {
  try {
    return new ZelkSettingsState();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

ZelkSettings::ZelkSettings(bool shared) : mbShared(shared), mbLoaded(false), mState(newState()) {}

ZelkSettings::~ZelkSettings() { delete mState; }

bool ZelkSettings::isLoaded() const { return mbLoaded; }

bool ZelkSettings::setData(const TStr& section, const TStr& name, const TStr& value) try {
  if (mState == nullptr || !isName(textOf(section)) || !isName(textOf(name)) || textOf(value).empty())
    return false;
  std::string key = makeKey(textOf(section), textOf(name));
  std::string text(textOf(value));
  auto& sets = mState->pendingSets;
  auto at = sets.lower_bound(key);
  if (at == sets.end() || at->first != key) {
    sets.emplace_hint(at, key, std::move(text));
  } else {
    at->second.swap(text);
  }
  mState->pendingRemovals.erase(key);
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

bool ZelkSettings::getData(const TStr& section, const TStr& name, TStr& value) try {
  value.clear();
  if (mState == nullptr || !isName(textOf(section)) || !isName(textOf(name))) return false;
  const std::string key = makeKey(textOf(section), textOf(name));
  if (mState->pendingRemovals.count(key) != 0) return false;
  const std::string* found = nullptr;
  if (auto at = mState->pendingSets.find(key); at != mState->pendingSets.end()) {
    found = &at->second;
  } else if (const auto* v = mState->values.find(key); v != nullptr) {
    found = &v->second;
  } else {
    return false;
  }
  // A value read from a Data element without text is the empty value.
  if (found->empty()) return true;
  TStr copy = toTStr(*found);
  if (copy.isEmpty()) return false;
  value = std::move(copy);
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

bool ZelkSettings::removeData(const TStr& section, const TStr& name) try {
  if (mState == nullptr || !isName(textOf(section)) || !isName(textOf(name))) return false;
  const std::string key = makeKey(textOf(section), textOf(name));
  auto& sets = mState->pendingSets;
  auto set = sets.find(key);
  std::string taken;
  if (set != sets.end()) {
    taken = set->second;
  } else if (const auto* v = mState->values.find(key); v != nullptr) {
    taken = v->second;
  } else {
    return false;
  }
  assign(mState->pendingRemovals, key, std::move(taken));
  if (set != sets.end()) sets.erase(set);
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

bool ZelkSettings::getSection(const TStr& section, std::map<TStr, TStr>& out) {
  try {
    out.clear();
    if (mState == nullptr || !isName(textOf(section))) return false;
    const std::string prefix = std::string(textOf(section)) + "/";
    zelk::settings::TextMap names;
    mState->values.forEachIn(prefix, [&](const zelk::settings::ValueEntry& v) { names.emplace(nameOf(v.first), v.second); });
    for (auto p = mState->pendingSets.lower_bound(prefix);
         p != mState->pendingSets.end() && inSection(p->first, prefix); ++p)
      assign(names, nameOf(p->first), p->second);
    for (auto r = mState->pendingRemovals.lower_bound(prefix);
         r != mState->pendingRemovals.end() && inSection(r->first, prefix); ++r)
      names.erase(nameOf(r->first));
    for (const auto& [name, value] : names) {
      TStr n = toTStr(name);
      TStr v = value.empty() ? zelk::environment::noText() : toTStr(value);
      if (n.isEmpty() || (v.isEmpty() && !value.empty())) {
        out.clear();
        return false;
      }
      out.emplace(std::move(n), std::move(v));
    }
    return true;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

bool ZelkSettings::removeSection(const TStr& section) try {
  if (mState == nullptr || !isName(textOf(section))) return false;
  const std::string prefix = std::string(textOf(section)) + "/";
  // The candidates are gathered first, so that running out of memory changes nothing.
  zelk::settings::TextMap candidates;
  auto& sets = mState->pendingSets;
  const auto setsBegin = sets.lower_bound(prefix);
  auto setsEnd = setsBegin;
  for (; setsEnd != sets.end() && inSection(setsEnd->first, prefix); ++setsEnd)
    candidates.emplace(setsEnd->first, setsEnd->second);
  mState->values.forEachIn(prefix,
                           [&](const zelk::settings::ValueEntry& v) { candidates.emplace(v.first, v.second); });
  // Moving the candidates' nodes allocates nothing: from here on nothing fails.
  auto& removals = mState->pendingRemovals;
  while (!candidates.empty()) {
    auto moved = removals.insert(candidates.extract(candidates.begin()));
    if (!moved.inserted) moved.position->second.swap(moved.node.mapped());
  }
  sets.erase(setsBegin, setsEnd);
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

// ---------------------------------------------------------------------------
// 4. The file
// ---------------------------------------------------------------------------

bool ZelkSettings::parse(const TStr& text, bool keep) {
  if (mState == nullptr || textOf(text).empty()) return false;
  State& st = *mState;
  mbLoaded = false;
  resetState(st, keep);
  if (!keep) mPath = TPath();
  try {
    if (!zelk::xml::parseText(std::string(textOf(text)), st.document).ok()) {
      resetState(st, keep);
      return false;
    }
    mbLoaded = readDocument(st);
  } catch (...) {
    mbLoaded = false;
  }
  if (!mbLoaded) resetState(st, keep);
  return mbLoaded;
}

bool ZelkSettings::open(const TPath& path, bool keep) {
  const std::string_view pathText = textOf(path);
  if (mState == nullptr || pathText.empty()) return false;
  State& st = *mState;
  try {
    const std::u16string wide = wideOf(pathText);
    std::string name;
    if (wide.empty() || !zelk::settings::lockNameText(pathText, name)) {
      mbLoaded = false;
      resetState(st, keep);
      if (!keep) mPath = TPath();
      return false;
    }
    auto fail = [&] {
      mbLoaded = false;
      resetState(st, keep);
      if (!keep) mPath = TPath();
      return false;
    };
    // The path is copied before anything is read, so that running out of
    // memory leaves no half-remembered path.
    TPath remembered;
    if (!keep) {
      remembered = path;
      if (remembered.isEmpty()) return fail();
    }
    auto remember = [&] {
      if (!keep) mPath = std::move(remembered);
    };

    zelk::settings::ZelkMutexGuard guard(name);
    if (guard.failed()) return fail();
    const Presence presence = presenceOf(wide);
    if (presence == Presence::kUnknown) return fail();
    if (presence == Presence::kMissing) {
      resetState(st, keep);
      mbLoaded = createEmpty(st);
      remember();
      return !mPath.isEmpty();
    }
    std::string bytes;
    if (zelk::port::readRegularFileW(wide.c_str(), zelk::xml::kMaxFileBytes, bytes) !=
        zelk::port::FileReadResult::kOk)
      return fail();
    if (st.pristine && mbLoaded && st.sourcePath == pathText && st.sourceBytes == bytes) {
      // The same bytes give the same document: only the flag's part of the reset.
      if (!keep) st.pendingSets.clear(), st.pendingRemovals.clear();
      remember();
      return true;
    }
    mbLoaded = false;
    resetState(st, keep);
    if (!zelk::xml::parseText(bytes, st.document).ok() || !readDocument(st)) return fail();
    mbLoaded = true;
    st.pristine = true;
    st.sourcePath = pathText;
    st.sourceBytes.swap(bytes);
    remember();
    return true;
  } catch (...) {
    mbLoaded = false;
    resetState(st, keep);
    if (!keep) mPath = TPath();
    return false;
  }
}

bool ZelkSettings::save(const TPath& path) {
  const std::string_view target = textOf(path);
  if (mState == nullptr || !mbLoaded || target.empty()) return false;
  State& st = *mState;
  try {
    const std::u16string wide = wideOf(target);
    std::string targetLock, rememberedLock;
    if (wide.empty() || !zelk::settings::lockNameText(target, targetLock) ||
        !zelk::settings::lockNameText(textOf(mPath), rememberedLock))
      return false;
    // Both locks for the whole merge, always taken in the same order, so that
    // two processes saving each other's files cannot wait for each other.
    if (rememberedLock == targetLock) rememberedLock.clear();
    const bool targetFirst = rememberedLock.empty() || targetLock < rememberedLock;
    zelk::settings::ZelkMutexGuard first(targetFirst ? targetLock : rememberedLock);
    zelk::settings::ZelkMutexGuard second(targetFirst ? rememberedLock : targetLock);
    if (first.failed() || second.failed()) return false;

    if (!mPath.isEmpty()) {
      const TPath remembered(mPath);
      if (remembered.isEmpty() || !open(remembered, true)) return false;
    }
    // From here on the document differs from the file it was read from.
    st.pristine = false;
    if (!applyPending(st)) return false;
    if (st.root == nullptr || st.root->FirstChild() == nullptr) return false;

    const std::string dir = dirOf(target);
    if (!dir.empty()) {
      const std::u16string wideDir = wideOf(dir);
      if (wideDir.empty()) return false;
      const Presence presence = presenceOf(wideDir);
      if (presence == Presence::kUnknown) return false;
      if (presence == Presence::kMissing) {
        TPath make(toTStr(dir));
        if (make.isEmpty() || !make.mkpath(0770)) return false;
      }
    }
    const bool written = zelk::settings::printDocument(
        st.document, [&](std::string_view bytes) { return zelk::port::replaceFileW(wide.c_str(), bytes, nullptr); });
    if (!written) return false;
    if (mbShared) return zelk::port::setNamedSecurityInfoAllUsers(wide.c_str()) == zelk::port::kErrorSuccess;
    return true;
  } catch (...) {
    return false;
  }
}
