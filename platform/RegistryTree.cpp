/*
 * Holds a tree of registry keys and typed values in memory, and reads and writes it in the text
 * format of registry export files. Keys are addressed by backslash paths under one of five root
 * names, which SplitPath checks before any lookup, creation or deletion. Each Node keeps its
 * children and values in stored order, with a case-folded index for lookups. Parse detects the
 * byte order mark and header, converts the text to UTF-8, and replays each key line and value line
 * onto a fresh tree through CreateKey, DeleteKey, SetValue and DeleteValue. ToText walks the tree
 * parents first and writes each value as quoted text, dword: or hex data; text that cannot be
 * quoted becomes UTF-16 hex, so stray bytes survive a reload.
 */
#include <algorithm>
#include <array>
#include <list>
#include <unordered_map>
#include <cstring>
#include <utility>

#include "platform/ByteOrder.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"

namespace platform {

namespace {

// The header of the Unicode format: a file that starts with it has its hex(1) and hex(2) text in
// UTF-16 LE, and ToText always writes it.
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
// The header of the older format, whose hex text bytes are taken as UTF-8 when valid and as the
// single-byte code page otherwise.
constexpr std::string_view kHeader4 = "REGEDIT4";
// The only names accepted as the first part of a key path; CanonicalRoot gives each new root this
// spelling when CreateKey makes it.
constexpr std::array<std::string_view, 5> kRootKeys = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_CURRENT_CONFIG"};

// Compares only the first prefix.size() characters through SameText; a text shorter than the
// prefix never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool HasLineBreakOrNul(std::string_view text) {
  // The explicit length 3 keeps the NUL inside the set; the literal alone would end at it and
  // search only CR and LF.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Splits "ROOT\a\b" into its parts; nothing when the root is unknown, a part is empty or
// holds a control character (which the file's line format could not carry), or the path is
// longer or deeper than the tree allows.
std::optional<std::vector<std::string_view>> SplitPath(std::string_view fullPath) {
  if (fullPath.size() > RegistryTree::MaxKeyPathLength) return std::nullopt;
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = fullPath.find('\\', start);
    const std::string_view part =
        fullPath.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Catches a leading, trailing or doubled backslash, and an empty path, since each of these
    // leaves an empty part.
    if (part.empty()) return std::nullopt;
    for (char c : part) {
      // Bytes from 0x80 up pass, so names in UTF-8 are allowed.
      if (static_cast<unsigned char>(c) < 32) return std::nullopt;
    }
    parts.push_back(part);
    // Checked inside the loop, so splitting stops at the first part beyond the limit.
    if (parts.size() > RegistryTree::MaxKeyDepth) return std::nullopt;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Only the first part is matched against the root names; deeper parts may be anything that
  // passed the checks above.
  const bool knownRoot = std::any_of(kRootKeys.begin(), kRootKeys.end(),
                                     [&](std::string_view root) { return SameText(root, parts[0]); });
  if (!knownRoot) return std::nullopt;
  return parts;
}

// Returns the spelling held in kRootKeys, which outlives any argument; an unknown root comes back
// as given.
std::string_view CanonicalRoot(std::string_view root) {
  for (std::string_view known : kRootKeys) {
    if (SameText(known, root)) return known;
  }
  return root;
}

// Writes cp with as many bytes as its size needs; for example U+00E9 gives 0xC0|3 = 0xC3 and
// 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character at i; returns its code point and length, or nothing when the
// bytes there are not a well-formed character.
std::optional<std::pair<uint32_t, size_t>> DecodeUtf8(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // ASCII takes one byte and needs no further checks.
  if (b0 < 0x80) return std::make_pair(uint32_t(b0), size_t(1));
  size_t length;
  uint32_t cp;
  // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms;
  // 0x80–0xBF and 0xF5–0xFF fall to the failure branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  // A character cut off by the end of the text is malformed, rather than read past the end.
  if (i + length > s.size()) return std::nullopt;
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits; for C3 A9 this gives (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Two-byte overlong forms were already excluded by the lead byte range; here a three-byte form
  // below U+0800 or a four-byte form below U+10000 is refused, as are values past U+10FFFF and
  // UTF-16 surrogates.
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::make_pair(cp, length);
}

// Steps character by character through DecodeUtf8, so empty text counts as valid and one bad byte
// anywhere makes the whole text invalid.
bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto decoded = DecodeUtf8(s, i);
    if (!decoded) return false;
    i += decoded->second;
  }
  return true;
}

// Text values are UTF-8 here but may hold stray bytes of another encoding. Where such a value
// must be written as UTF-16, each stray byte b goes out as the lone surrogate U+DC00 + b and
// comes back as the byte, so a save never alters a value it did not change.
enum class StrayBytes { Replace, Restore };

enum class Utf16Order { LittleEndian, BigEndian };

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD, or, with Restore, the
// stray byte it stands for.
std::string Utf16ToUtf8(std::string_view bytes, Utf16Order order,
                        StrayBytes stray = StrayBytes::Replace) {
  const bool bigEndian = order == Utf16Order::BigEndian;
  std::string out;
  // A trailing odd byte is ignored; Run refuses odd-length files before calling this, and ParseHex
  // rounds the length down itself.
  const size_t units = bytes.size() / 2;
  auto unitAt = [&](size_t k) {
    // In big-endian order the lower-order byte comes second, so the offsets of lo and hi swap.
    const auto lo = static_cast<unsigned char>(bytes[2 * k + (bigEndian ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(bytes[2 * k + (bigEndian ? 0 : 1)]);
    return uint32_t(lo | (hi << 8));
  };
  for (size_t k = 0; k < units; ++k) {
    uint32_t u = unitAt(k);
    // A high surrogate followed by a low one joins into one code point; for D83D DE00 that is
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const uint32_t next = unitAt(k + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        ++k;
        continue;
      }
    }
    // Only 0xDC80–0xDCFF stand for stray bytes: bytes below 0x80 always decode as UTF-8, so
    // Utf8ToUtf16Le never turns them into surrogates.
    if (stray == StrayBytes::Restore && u >= 0xDC80 && u <= 0xDCFF) {
      out += char(u - 0xDC00);
      continue;
    }
    // Any other unpaired surrogate, including a high one at the very end, becomes the replacement
    // character.
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

// UTF-8 to UTF-16 LE bytes; a stray byte becomes its lone surrogate.
std::vector<uint8_t> Utf8ToUtf16Le(std::string_view s) {
  std::vector<uint8_t> out;
  auto put = [&](uint32_t unit) {
    out.push_back(uint8_t(unit & 0xFF));
    out.push_back(uint8_t(unit >> 8));
  };
  for (size_t i = 0; i < s.size();) {
    const auto decoded = DecodeUtf8(s, i);
    // A byte that DecodeUtf8 refuses is taken alone and decoding resumes at the next byte; for
    // example a lone 0xE9 becomes the unit 0xDCE9.
    const uint32_t cp = decoded ? decoded->first : 0xDC00 + static_cast<unsigned char>(s[i]);
    i += decoded ? decoded->second : 1;
    // Code points above U+FFFF split into a surrogate pair, the reverse of the joining in
    // Utf16ToUtf8.
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

// The western code page of older single-byte export files.
std::string Cp1252ToUtf8(std::string_view s) {
  static constexpr uint16_t k80[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    // Only 0x80–0x9F go through the table; every other byte becomes the code point with the same
    // number.
    AppendUtf8(out, (b >= 0x80 && b < 0xA0) ? k80[b - 0x80] : b);
  }
  return out;
}

// Escapes exactly the two characters ReadQuoted unescapes, so a name or text written here reads
// back unchanged; line breaks are not escaped, which is why FormatData and SetValue keep them out
// of quoted lines.
std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string HexData(std::string_view prefix, const std::vector<uint8_t>& bytes, size_t column) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(prefix);
  // For example, a head of 7 characters plus "hex:" puts the column at 11; each byte but the last
  // takes 3 characters, so 22 bytes fit before the 78-column limit, and each following line holds
  // 25 after its 2-character indent.
  column += prefix.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string piece{kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
    if (i + 1 < bytes.size()) piece += ',';
    // Long values are wrapped as the export files do: a trailing backslash and an indent.
    if (i > 0 && column + piece.size() > 78) {
      // ParseHex joins such lines by dropping the trailing backslash and trimming the next line.
      out += "\\\n  ";
      column = 2;
    }
    out += piece;
    column += piece.size();
  }
  return out;
}

std::string FormatData(const RegValue& value, size_t column) {
  switch (value.Type) {
    case REG_SZ:
      // Quoted only when the text has no CR, LF or NUL; otherwise it falls through and is written
      // as hex(1) UTF-16, which a single line can hold.
      if (!HasLineBreakOrNul(value.AsText())) return QuoteText(value.AsText());
      [[fallthrough]];
    case REG_EXPAND_SZ: {
      // Stray bytes in the UTF-8 become lone surrogates here, and ParseHex restores them on
      // reading, since files written by ToText carry the Unicode header.
      std::vector<uint8_t> bytes = Utf8ToUtf16Le(value.AsText());
      // Two zero bytes add the UTF-16 terminator, which ParseHex drops again on reading.
      bytes.push_back(0);
      bytes.push_back(0);
      return HexData(value.Type == REG_SZ ? "hex(1):" : "hex(2):", bytes, column);
    }
    case REG_DWORD:
      // A DWORD whose data is not exactly 4 bytes falls through to the generic hex(n): form, so
      // none of its bytes are lost.
      if (value.Data.size() == 4) {
        const uint32_t v = ReadU32(value.Data.data());
        // Eight hex digits with leading zeros: 255 gives dword:000000ff.
        return Format("dword:%08x", v);
      }
      break;
    case REG_BINARY:
      return HexData("hex:", value.Data, column);
    default:
      break;
  }
  // Every other type, and a DWORD of the wrong size, goes out as hex(n): with the type number in
  // lower-case hex and the raw bytes.
  return HexData(Format("hex(%x):", value.Type), value.Data, column);
}

}  // namespace

// Children and values keep their stored order in lists and are found through an index by
// their case-folded name, so a file with tens of thousands of siblings reads in linear time.
struct RegistryTree::Node {
  using Value = std::pair<std::string, RegValue>;

  // The key's name as first stored; lookups ignore its case through the indexes, but ToText and
  // OwnEquals use this spelling.
  std::string Name;
  // A std::list, so the iterators held in ValueIndex stay valid when other values are added or
  // erased.
  std::list<Value> Values;
  // Maps each case-folded name to its list entry, kept in step with Values by AddValue and
  // RemoveValue.
  std::unordered_map<std::string, std::list<Value>::iterator> ValueIndex;
  // List nodes keep their addresses, so pointers returned by Child and AddChild stay usable while
  // siblings are added or removed.
  std::list<Node> Children;
  std::unordered_map<std::string, std::list<Node>::iterator> ChildIndex;

  Node* Child(std::string_view name) {
    // Both the stored and the looked-up names are folded, so a name that differs only in case
    // finds the same node.
    const auto found = ChildIndex.find(FoldCase(name));
    return found == ChildIndex.end() ? nullptr : &*found->second;
  }
  // Shares the lookup with the non-const overload; the result is handed back as const.
  const Node* Child(std::string_view name) const { return const_cast<Node*>(this)->Child(name); }
  // Does not look for an existing child of the same name, so callers check with Child first; on a
  // duplicate, emplace leaves the index on the older node.
  Node& AddChild(std::string name) {
    Children.emplace_back();
    Children.back().Name = std::move(name);
    ChildIndex.emplace(FoldCase(Children.back().Name), std::prev(Children.end()));
    return Children.back();
  }
  // Erasing the list entry destroys the whole subtree under it; a missing name does nothing.
  void RemoveChild(std::string_view name) {
    const auto found = ChildIndex.find(FoldCase(name));
    if (found == ChildIndex.end()) return;
    Children.erase(found->second);
    ChildIndex.erase(found);
  }

  Value* FindValue(std::string_view name) {
    const auto found = ValueIndex.find(FoldCase(name));
    return found == ValueIndex.end() ? nullptr : &*found->second;
  }
  const Value* FindValue(std::string_view name) const {
    return const_cast<Node*>(this)->FindValue(name);
  }
  // Like AddChild, it expects the name to be absent; SetValue checks with FindValue first.
  void AddValue(std::string name, const RegValue& value) {
    Values.emplace_back(std::move(name), value);
    ValueIndex.emplace(FoldCase(Values.back().first), std::prev(Values.end()));
  }
  void RemoveValue(std::string_view name) {
    const auto found = ValueIndex.find(FoldCase(name));
    if (found == ValueIndex.end()) return;
    Values.erase(found->second);
    ValueIndex.erase(found);
  }

  // Copies the node's own name and values (not its children).
  void CopyOwn(const Node& other) {
    // Meant for a fresh node: values are appended to any already there.
    Name = other.Name;
    for (const auto& [name, value] : other.Values) AddValue(name, value);
  }
  // Names compare with case, children are compared by count only, leaving their contents to the
  // caller's walk, and values must match in the same order.
  bool OwnEquals(const Node& other) const {
    return Name == other.Name && Children.size() == other.Children.size() &&
           std::equal(Values.begin(), Values.end(), other.Values.begin(), other.Values.end());
  }
};

namespace {

// Depth-first walk over two trees of the same shape, without recursion: visit(a, b) is called
// for every pair of nodes, parents first, and may stop the walk by returning false.
template <typename A, typename B, typename Visit>
bool WalkPairs(A& a, B& b, Visit visit) {
  // An explicit stack of pointer pairs, starting with the two tops.
  std::vector<std::pair<A*, B*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (!visit(*x, *y)) return false;
    // Children are pushed in reverse so that they pop in stored order; pairing stops at the
    // shorter list, which is why OwnEquals also compares child counts.
    auto xi = x->Children.rbegin();
    auto yi = y->Children.rbegin();
    for (; xi != x->Children.rend() && yi != y->Children.rend(); ++xi, ++yi)
      pending.emplace_back(&*xi, &*yi);
  }
  return true;
}

}  // namespace

namespace {

// Copies node by node with an explicit stack, so a deep tree cannot use up the call stack.
std::unique_ptr<RegistryTree::Node> CloneTree(const RegistryTree::Node& top) {
  auto copy = std::make_unique<RegistryTree::Node>();
  std::vector<std::pair<const RegistryTree::Node*, RegistryTree::Node*>> pending{{&top, copy.get()}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    to->CopyOwn(*from);
    // Each child is created in the copy when its source is pushed, and CopyOwn fills it in when it
    // is popped; its address stays valid meanwhile because children live in a list.
    for (const auto& child : from->Children) pending.emplace_back(&child, &to->AddChild(child.Name));
  }
  return copy;
}

}  // namespace

// Top is an unnamed node whose children are the root keys; WalkKeys never visits it, and no method
// here gives it values.
RegistryTree::RegistryTree() : Top(std::make_unique<Node>()) {}
RegistryTree::~RegistryTree() = default;
// Copies are deep, made through CloneTree.
RegistryTree::RegistryTree(const RegistryTree& other) : Top(CloneTree(*other.Top)) {}
RegistryTree& RegistryTree::operator=(const RegistryTree& other) {
  // Self-assignment is skipped; otherwise the old tree is freed when Top is replaced.
  if (this != &other) Top = CloneTree(*other.Top);
  return *this;
}
RegistryTree::RegistryTree(RegistryTree&& other) noexcept : Top(std::move(other.Top)) {
  // The moved-from tree gets an empty top, so its methods keep working instead of dereferencing
  // null.
  other.Top = std::make_unique<Node>();
}
RegistryTree& RegistryTree::operator=(RegistryTree&& other) noexcept {
  // Swapping hands the old tree to other, which frees it when destroyed; both trees stay usable.
  std::swap(Top, other.Top);
  return *this;
}

bool RegistryTree::operator==(const RegistryTree& other) const {
  // Trees are equal when every pair of nodes at the same place has the same name, value list and
  // child count; names compare with case here, although lookups ignore it.
  return WalkPairs(*Top, *other.Top, [](const Node& a, const Node& b) { return a.OwnEquals(b); });
}

namespace {

// Shared by const and non-const callers through NodeT; yields null for an invalid path as well as
// for a key missing at any level.
template <typename NodeT>
NodeT* Find(NodeT* top, std::string_view fullPath) {
  const auto parts = SplitPath(fullPath);
  if (!parts) return nullptr;
  NodeT* node = top;
  for (std::string_view part : *parts) {
    node = node->Child(part);
    if (!node) return nullptr;
  }
  return node;
}

}  // namespace

bool RegistryTree::HasKey(std::string_view fullPath) const {
  return Find<const Node>(Top.get(), fullPath) != nullptr;
}

bool RegistryTree::CreateKey(std::string_view fullPath) {
  const auto parts = SplitPath(fullPath);
  if (!parts) return false;
  Node* node = Top.get();
  for (size_t i = 0; i < parts->size(); ++i) {
    Node* child = node->Child((*parts)[i]);
    // Missing levels are created along the way, and only a new root gets the canonical spelling;
    // an existing key keeps its first spelling. For example, creating hkey_current_user\Soft
    // stores HKEY_CURRENT_USER with a child Soft.
    if (!child) child = &node->AddChild(std::string(i == 0 ? CanonicalRoot((*parts)[0]) : (*parts)[i]));
    node = child;
  }
  // Also true when the key existed already; false only for a path that SplitPath refuses.
  return true;
}

void RegistryTree::DeleteKey(std::string_view fullPath) {
  const auto parts = SplitPath(fullPath);
  if (!parts) return;
  Node* parent = Top.get();
  // Walks only to the parent: for a one-part path the parent is Top and the root key itself is
  // removed, and a missing level stops the walk so nothing is deleted.
  for (size_t i = 0; i + 1 < parts->size() && parent; ++i) parent = parent->Child((*parts)[i]);
  if (parent) parent->RemoveChild(parts->back());
}

const RegValue* RegistryTree::FindValue(std::string_view fullPath, std::string_view name) const {
  const Node* node = Find<const Node>(Top.get(), fullPath);
  if (!node) return nullptr;
  const Node::Value* found = node->FindValue(name);
  // The pointer points into the node's list, so it stays valid until that value or its key is
  // removed.
  return found ? &found->second : nullptr;
}

bool RegistryTree::SetValue(std::string_view fullPath, std::string_view name, const RegValue& value) {
  Node* node = Find<Node>(Top.get(), fullPath);
  // A name with CR, LF or NUL could not be written on a value line, so it is refused; the key must
  // already exist, because SetValue never creates keys.
  if (!node || HasLineBreakOrNul(name)) return false;
  if (Node::Value* stored = node->FindValue(name)) {
    // An existing value is replaced in place and keeps both its position and its first spelling of
    // the name.
    stored->second = value;
  } else {
    node->AddValue(std::string(name), value);
  }
  return true;
}

void RegistryTree::DeleteValue(std::string_view fullPath, std::string_view name) {
  if (Node* node = Find<Node>(Top.get(), fullPath)) node->RemoveValue(name);
}

// Names come in stored order; an unknown key gives an empty list, as does a key without values.
std::vector<std::string> RegistryTree::ValueNames(std::string_view fullPath) const {
  std::vector<std::string> names;
  if (const Node* node = Find<const Node>(Top.get(), fullPath)) {
    for (const auto& value : node->Values) names.push_back(value.first);
  }
  return names;
}

namespace {

// Every key below top with its full path, parents before children, in stored order; without
// recursion, so that no depth of the tree can exhaust the stack.
template <typename Visit>
void WalkKeys(const RegistryTree::Node& top, Visit visit) {
  struct Pending {
    const RegistryTree::Node* Node;
    std::string Path;
  };
  std::vector<Pending> pending;
  // Top itself is not visited; its children, the root keys, start their paths with their own
  // names.
  for (auto child = top.Children.rbegin(); child != top.Children.rend(); ++child)
    pending.push_back({&*child, child->Name});
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    visit(*next.Node, next.Path);
    for (auto child = next.Node->Children.rbegin(); child != next.Node->Children.rend(); ++child)
      pending.push_back({&*child, next.Path + "\\" + child->Name});
  }
}

}  // namespace

std::vector<std::string> RegistryTree::KeyPaths() const {
  std::vector<std::string> paths;
  WalkKeys(*Top, [&](const Node&, const std::string& path) { paths.push_back(path); });
  return paths;
}

// Always writes the Unicode header, so Parse reads text written here with Unicode set.
std::string RegistryTree::ToText() const {
  std::string out;
  out += kHeader5;
  out += "\n\n";
  WalkKeys(*Top, [&](const Node& node, const std::string& path) {
    // A root key shows up as its own section only when it holds values or nothing else.
    const bool isRoot = path.find('\\') == std::string::npos;
    // A root key with only children is skipped, because each child's section names it anyway.
    if (isRoot && node.Values.empty() && !node.Children.empty()) return;
    out += "[" + path + "]\n";
    for (const auto& [name, value] : node.Values) {
      // The empty name is the default value and is written as @, which the parser reads back as an
      // empty name.
      const std::string head = (name.empty() ? std::string("@") : QuoteText(name)) + "=";
      // The head's length is passed as the starting column, so hex data wraps by the full line
      // length.
      out += head + FormatData(value, head.size()) + "\n";
    }
    out += "\n";
  });
  return out;
}

namespace {

// Reads one file's lines into a new RegistryTree; Run sets Lines and Unicode and ParseHex reads
// them, so one Parser serves one Run call.
class Parser {
 public:
  // FilePath is kept by reference, so the string must outlive the Parser; RegistryTree::Parse
  // keeps it alive for the whole call.
  Parser(const std::string& path) : FilePath(path) {}

  [[noreturn]] void Fail(int line, const std::string& reason) const {
    const std::string where = line > 0 ? Format("line %d: ", line) : std::string();
    throw ERegistryFileError(
        Format("The settings file \"%s\" cannot be read: %s%s", FilePath.c_str(), where.c_str(),
               reason.c_str()),
        FilePath, line);
  }

  RegistryTree Run(std::string_view bytes) {
    std::string text;
    bool wide = false;
    // The two UTF-16 marks are tried before the UTF-8 one, and a file with no mark is taken as its
    // bytes stand.
    if (bytes.size() >= 2 && (uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)) {
      // The size includes the 2-byte mark, so an odd total means half a code unit at the end.
      if (bytes.size() % 2 != 0) Fail(0, "the text ends in the middle of a character");
      text = Utf16ToUtf8(bytes.substr(2), Utf16Order::LittleEndian);
      wide = true;
    } else if (bytes.size() >= 2 && (uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF)) {
      if (bytes.size() % 2 != 0) Fail(0, "the text ends in the middle of a character");
      text = Utf16ToUtf8(bytes.substr(2), Utf16Order::BigEndian);
      wide = true;
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
      text = std::string(bytes.substr(3));
    } else {
      text = std::string(bytes);
    }
    // Always yields at least one line, so Lines[0] below exists.
    SplitLines(text);

    RegistryTree tree;
    // Blank here means only spaces and tabs; a file of such lines, or an empty file, gives an
    // empty tree.
    if (std::all_of(Lines.begin(), Lines.end(), [](const std::string& l) { return Trim(l).empty(); }))
      return tree;  // an empty file holds nothing yet
    // The header must match exactly, with case, once the spaces and tabs around it are trimmed.
    const std::string_view header = Trim(Lines[0]);
    if (header == kHeader5) {
      Unicode = true;
    } else if (header == kHeader4) {
      Unicode = false;
      // The older format is in the system's single-byte code page; files written here are UTF-8.
      if (!wide && !IsValidUtf8(text)) SplitLines(Cp1252ToUtf8(text));
    } else {
      Fail(1, Format("the first line must be \"%s\" or \"%s\"", kHeader5.data(), kHeader4.data()));
    }

    std::optional<std::string> section;  // nothing before the first key line or after a deletion
    bool skipping = false;
    for (size_t i = 1; i < Lines.size(); ++i) {
      // Messages count lines from 1; index 0 is the header, so the loop starts at 1.
      const int lineNo = int(i) + 1;
      // Only leading blanks are removed here; each kind of line handles trailing ones itself.
      std::string_view line = TrimLeft(Lines[i]);
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        // The last bracket closes the key, so a key name may itself contain ].
        const size_t close = line.rfind(']');
        if (close == std::string_view::npos) Fail(lineNo, "a key line has no closing bracket");
        if (!Trim(line.substr(close + 1)).empty()) Fail(lineNo, "text after the key's closing bracket");
        std::string_view path = line.substr(1, close - 1);
        const bool remove = !path.empty() && path[0] == '-';
        if (remove) path.remove_prefix(1);
        // Length and depth are checked before SplitPath to give a precise message; SplitPath
        // refuses the same paths.
        if (path.size() > RegistryTree::MaxKeyPathLength)
          Fail(lineNo, Format("the key path is longer than %zu characters", RegistryTree::MaxKeyPathLength));
        // n backslashes make n + 1 parts, so this fails exactly when the parts would exceed
        // MaxKeyDepth.
        if (size_t(std::count(path.begin(), path.end(), '\\')) >= RegistryTree::MaxKeyDepth)
          Fail(lineNo, Format("the key path is deeper than %zu levels", RegistryTree::MaxKeyDepth));
        if (!SplitPath(path)) Fail(lineNo, Format("\"%.*s\" is not a key path under a known root key",
                                                  int(path.size()), path.data()));
        if (remove) {
          // Deleting a key that does not exist does nothing.
          tree.DeleteKey(path);
          section.reset();
          skipping = true;  // values listed under a deleted key are ignored, as on import
        } else {
          // Repeating a key line reopens the existing key; its later values are added or replace
          // earlier ones.
          tree.CreateKey(path);
          section = std::string(path);
          skipping = false;
        }
        continue;
      }
      // Checked before the section test, so a line of unknown form gets the more telling message.
      if (line[0] != '"' && line[0] != '@') {
        Fail(lineNo, "a line must be a [key], a \"name\"=value line or a ;comment");
      }
      // After a deleted key, values are still parsed so that malformed lines fail, but section is
      // empty and nothing is stored.
      if (!section && !skipping) Fail(lineNo, "a value comes before the first key line");
      size_t pos = 0;
      std::string name;
      if (line[0] == '@') {
        // @ stands for the default value, whose name stays empty.
        pos = 1;
      } else if (!ReadQuoted(line, pos, name)) {
        Fail(lineNo, "a value name has no closing quotation mark");
      }
      pos = SkipBlanks(line, pos);
      if (pos >= line.size() || line[pos] != '=') Fail(lineNo, "\"=\" expected after the value name");
      pos = SkipBlanks(line, pos + 1);
      std::string_view data = line.substr(pos);
      std::optional<RegValue> value;
      // Quoted text takes everything up to its closing quote; only blanks or a ;comment may
      // follow.
      if (!data.empty() && data[0] == '"') {
        std::string text;
        size_t end = 0;
        if (!ReadQuoted(data, end, text)) Fail(lineNo, "a text value has no closing quotation mark");
        ExpectEnd(data.substr(end), lineNo);
        value = RegValue::Text(text);
      } else if (Trim(data) == "-") {
        // A minus as the data deletes the value; a name that is not there is ignored.
        if (section) tree.DeleteValue(*section, name);
        continue;
      } else if (StartsWithNoCase(data, "dword:")) {
        value = ParseDword(data.substr(6), lineNo);
      } else if (StartsWithNoCase(data, "hex")) {
        // i is passed by reference, so the continuation lines that ParseHex reads are skipped by
        // this loop.
        value = ParseHex(data.substr(3), i, lineNo);
      } else {
        Fail(lineNo, "unknown kind of value data (expected \"text\", dword:, hex: or hex(n):)");
      }
      // value is always set here, since every other branch has failed or continued.
      if (section) tree.SetValue(*section, name, *value);
    }
    return tree;
  }

 private:
  static std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
  }
  // Removes spaces and tabs only, not CR, which SplitLines has already stripped.
  static std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  }
  static size_t SkipBlanks(std::string_view s, size_t pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    return pos;
  }
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Splits on LF and drops one CR before it, so LF and CRLF files read alike; text ending in a
  // newline gives a last empty line, and empty text gives one empty line.
  void SplitLines(const std::string& text) {
    Lines.clear();
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Lines.push_back(std::move(line));
      start = end + 1;
    }
  }

  // A quoted text at pos with \\ and \" escapes; pos ends after the closing quote.
  static bool ReadQuoted(std::string_view s, size_t& pos, std::string& out) {
    // Expects pos at the opening quote and skips it without checking.
    ++pos;  // the opening quote
    while (pos < s.size()) {
      const char c = s[pos];
      if (c == '"') {
        ++pos;
        return true;
      }
      // A backslash before any other character, or at the end, is kept as a plain character.
      if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '\\' || s[pos + 1] == '"')) {
        out += s[pos + 1];
        pos += 2;
        continue;
      }
      out += c;
      ++pos;
    }
    // False when the text ends before a closing quote; out then holds what was read so far.
    return false;
  }

  void ExpectEnd(std::string_view rest, int lineNo) const {
    rest = Trim(rest);
    if (!rest.empty() && rest[0] != ';') Fail(lineNo, "text after the value");
  }

  RegValue ParseDword(std::string_view s, int lineNo) const {
    size_t pos = 0;
    uint32_t v = 0;
    // Digits are read greedily, so "dword:ff" gives 255; a ninth digit would shift the first one
    // out of v, but then pos > 8 and the value is refused.
    while (pos < s.size() && HexDigit(s[pos]) >= 0) {
      v = (v << 4) | uint32_t(HexDigit(s[pos]));
      ++pos;
    }
    if (pos == 0 || pos > 8) Fail(lineNo, "a dword value needs 1 to 8 hex digits");
    ExpectEnd(s.substr(pos), lineNo);
    return RegValue::Dword(v);
  }

  // After "hex": either ":" or "(n):", then comma-separated bytes, possibly continued on the
  // following lines by a trailing backslash.
  RegValue ParseHex(std::string_view s, size_t& lineIndex, int lineNo) {
    uint32_t type = REG_BINARY;
    if (!s.empty() && s[0] == '(') {
      const size_t close = s.find(')');
      // digits is empty when there is no closing parenthesis, which the check below refuses.
      const std::string_view digits = s.substr(1, close == std::string_view::npos ? 0 : close - 1);
      // At most 8 digits keep the type within 32 bits; hex(7): gives type 7.
      if (close == std::string_view::npos || digits.empty() || digits.size() > 8 ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigit(c) >= 0; }))
        Fail(lineNo, "hex(n): needs a type number of 1 to 8 hex digits");
      type = 0;
      for (char c : digits) type = (type << 4) | uint32_t(HexDigit(c));
      s.remove_prefix(close + 1);
    }
    if (s.empty() || s[0] != ':') Fail(lineNo, "\":\" expected after hex");
    // Trimming first means a backslash followed only by blanks still counts as a continuation.
    std::string body(Trim(s.substr(1)));
    while (!body.empty() && body.back() == '\\') {
      body.pop_back();
      // Errors in continued data still report lineNo, the value's first line.
      if (++lineIndex >= Lines.size()) Fail(lineNo, "the file ends inside a continued value");
      body += Trim(Lines[lineIndex]);
    }
    std::vector<uint8_t> bytes;
    std::string_view rest = body;
    // A comment may follow the last byte.
    if (const size_t semicolon = rest.find(';'); semicolon != std::string_view::npos)
      rest = rest.substr(0, semicolon);
    rest = Trim(rest);
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      // Blanks around each byte are allowed; an empty item, as in "00,,01", is refused, but a
      // comma at the very end simply ends the data.
      const std::string_view item = Trim(rest.substr(0, comma));
      if (item.empty() || item.size() > 2 || HexDigit(item[0]) < 0 ||
          (item.size() == 2 && HexDigit(item[1]) < 0))
        Fail(lineNo, Format("malformed byte \"%.*s\" in hex data", int(item.size()), item.data()));
      // One digit is a whole byte: "a" gives 0x0a and "1f" gives 0x1f.
      bytes.push_back(uint8_t(item.size() == 1 ? HexDigit(item[0])
                                               : HexDigit(item[0]) * 16 + HexDigit(item[1])));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
      rest = Trim(rest);
    }
    // Only these two types are decoded to text; every other type keeps its bytes as read.
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::string text;
      if (Unicode) {
        // An odd last byte is dropped, and the surrogates standing for stray bytes come back as
        // the bytes FormatData put in.
        text = Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                            bytes.size() & ~size_t(1)),
                           Utf16Order::LittleEndian, StrayBytes::Restore);
      } else {
        const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The older format holds the single-byte code page, but bytes that already form valid
        // UTF-8 are kept as they are.
        text = IsValidUtf8(raw) ? std::string(raw) : Cp1252ToUtf8(raw);
      }
      if (!text.empty() && text.back() == '\0') text.pop_back();  // the stored terminator
      return RegValue::Text(text, type);
    }
    return RegValue::Bytes(type, std::move(bytes));
  }

  const std::string& FilePath;
  // May be split again from converted text after the header check, and ParseHex reads ahead in it.
  std::vector<std::string> Lines;
  // Set from the header; true means hex text is UTF-16 LE.
  bool Unicode = true;
};

}  // namespace

// Each call builds a fresh tree; a malformed file raises ERegistryFileError carrying the path and
// line.
RegistryTree RegistryTree::Parse(std::string_view bytes, const std::string& filePath) {
  return Parser(filePath).Run(bytes);
}

RegValue RegValue::Dword(uint32_t value) {
  // Least significant byte first: 0x12345678 is stored as 78 56 34 12.
  return RegValue{REG_DWORD,
                  {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}};
}

RegValue RegValue::Text(std::string_view text, uint32_t type) {
  // The text's UTF-8 bytes are stored without a terminator; FormatData adds one only when writing
  // hex.
  return RegValue{type, std::vector<uint8_t>(text.begin(), text.end())};
}

RegValue RegValue::Bytes(uint32_t type, std::vector<uint8_t> data) {
  return RegValue{type, std::move(data)};
}

// An empty keyPath gives the root itself; "Software\X" gives HKEY_CURRENT_USER\Software\X.
std::string CurrentUserPath(std::string_view keyPath) {
  std::string path = "HKEY_CURRENT_USER";
  if (!keyPath.empty()) {
    path += '\\';
    path += keyPath;
  }
  return path;
}

}  // namespace platform
