#include "script/xml_reader.h"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

bool IsSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void Put(std::vector<char>* out, const char* s) { out->insert(out->end(), s, s + std::strlen(s)); }
void Put(std::vector<char>* out, const CSmallStr& s) { out->insert(out->end(), s.Text(), s.Text() + s.GetLength()); }

}  // namespace

// ---- CXMLElement ------------------------------------------------------------------------------

CXMLElement::~CXMLElement() = default;

void CXMLElement::SetName(const CSmallStr& name) {
  name_ = name;
  nameTag_ = kNoNameTag;
}

int CXMLElement::GetAttribute(const char* name, CSmallStr* out) const {
  auto it = attributes_.find(CSmallStr(name));
  if (it == attributes_.end()) return 0;
  if (out) *out = it->second.value;
  return 1;
}

CSmallStr CXMLElement::Attribute(const char* name) const {
  CSmallStr v;
  GetAttribute(name, &v);
  return v;
}

void CXMLElement::SetAttribute(const char* name, const char* value, int32_t hidden) {
  if (!name) return;
  StoreAttribute(name, name + std::strlen(name), CSmallStr(value), hidden);
}

void CXMLElement::SetAttribute(const char* name, const CSmallStr& value, int32_t hidden) {
  if (!name) return;
  StoreAttribute(name, name + std::strlen(name), value, hidden);
}

void CXMLElement::SetAttribute(const CSmallStr& name, const CSmallStr& value, int32_t hidden) {
  int n = name.GetLength();
  const char* text = name.Text();
  if (n == 0 || IsSpaceChar(text[0]) || IsSpaceChar(text[n - 1])) {
    StoreAttribute(text, text + n, value, hidden);
    return;
  }
  // Already as a key is stored: it becomes the key itself, without a copy.
  auto it = attributes_.find(name);
  if (it != attributes_.end()) {
    it->second.value = value;
    return;
  }
  CXMLAttribute a;
  a.value = value;
  a.hidden = hidden;
  attributes_.emplace(name, a);
}

void CXMLElement::StoreAttribute(const char* name, const char* end, const CSmallStr& value, int32_t hidden) {
  // Keys are stored trimmed, so only a name without surrounding white space can match one as
  // given; a name with it can only add its trimmed form.
  const char* b = name;
  const char* e = end;
  while (b < e && IsSpaceChar(*b)) ++b;
  while (e > b && IsSpaceChar(e[-1])) --e;
  bool exact = b == name && e == end;
  // Never a key without text: such strings do not order consistently in the map.
  CSmallStr key = e > b ? CSmallStr(b, static_cast<int>(e - b)) : CSmallStr("");
  auto it = attributes_.find(key);
  if (it != attributes_.end()) {
    if (exact) it->second.value = value;
    return;
  }
  CXMLAttribute a;
  a.value = value;
  a.hidden = hidden;
  attributes_.emplace(key, a);
}

std::vector<CXMLElement*> CXMLElement::FindChildren(const char* name) const {
  std::vector<CXMLElement*> found;
  for (const Owned& c : children_)
    if (c->name_.Compare(name) == 0) found.push_back(c.get());
  return found;
}

CXMLElement::Owned CXMLElement::Clone(bool deep) const {
  auto copy = std::make_unique<CXMLElement>();
  copy->name_ = name_;
  copy->nameTag_ = nameTag_;
  copy->parent_ = parent_;
  copy->attributes_ = attributes_;
  copy->source_ = source_;
  copy->line_ = line_;
  if (deep) {
    copy->children_ = CloneChildren();
    for (const Owned& c : copy->children_) c->parent_ = copy.get();
  }
  return copy;
}

std::vector<CXMLElement::Owned> CXMLElement::CloneChildren() const {
  std::vector<Owned> clones;
  clones.reserve(children_.size());
  for (const Owned& c : children_) clones.push_back(c->Clone(true));  // room reserved
  return clones;
}

void CXMLElement::DeleteChildren() {
  // Emptied first: the list is consistent while the children are destroyed.
  std::vector<Owned> doomed;
  doomed.swap(children_);
}

void CXMLElement::AppendChild(Owned child) {
  CXMLElement* c = child.get();
  children_.push_back(std::move(child));  // on failure the child is destroyed with the argument
  c->parent_ = this;
}

int CXMLElement::IndexOf(const CXMLElement* child) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return static_cast<int>(i);
  return -1;
}

void CXMLElement::Serialize(CSmallStr* out, int depth, bool withTag, bool withAttributes) const {
  SerializeWithin(out, depth, withTag, withAttributes, static_cast<size_t>(CSmallStr::kMaxLength));
}

bool CXMLElement::SerializeWithin(CSmallStr* out, int depth, bool withTag, bool withAttributes,
                                  size_t maxLength) const {
  // Built in one growing buffer: appending piece by piece to the string would copy it every time.
  std::vector<char> text;
  if (!SerializeTo(&text, !out->IsEmpty(), depth, withTag, withAttributes, maxLength) || text.size() > maxLength)
    return false;
  text.push_back('\0');
  out->Append(text.data());
  return true;
}

bool CXMLElement::SerializeTo(std::vector<char>* out, bool lead, int depth, bool withTag, bool withAttributes,
                              size_t limit) const {
  if (withTag) {
    if (lead || !out->empty()) out->push_back('\n');
    out->insert(out->end(), static_cast<size_t>(depth), '\t');
    out->push_back('<');
    Put(out, name_);
    if (withAttributes) {
      for (const auto& kv : attributes_) {
        if (kv.second.hidden) continue;
        out->push_back(' ');
        Put(out, kv.first);
        Put(out, "=\"");
        Put(out, kv.second.value);
        Put(out, "\" ");
      }
    }
    if (children_.empty() && text_.IsEmpty()) {
      Put(out, "/>");
      return out->size() <= limit;
    }
    out->push_back('>');
    Put(out, text_);
  }
  if (out->size() > limit) return false;
  for (const Owned& c : children_)
    if (!c->SerializeTo(out, lead, depth + 1, true, true, limit)) return false;
  out->push_back('\n');
  if (withTag) {
    out->insert(out->end(), static_cast<size_t>(depth), '\t');
    Put(out, "</");
    Put(out, name_);
    out->push_back('>');
  }
  return out->size() <= limit;
}

void CXMLElement::ReplaceContent(const CXMLElement* source) {
  // Copy first, everything that can fail: the source may live inside this element's own subtree.
  std::vector<Owned> clones = source->CloneChildren();
  CSmallStr name = source->name_;
  AttributeMap attributes = source->attributes_;
  DeleteChildren();
  SetName(name);
  attributes_.swap(attributes);
  children_.swap(clones);
  for (const Owned& c : children_) c->parent_ = this;
}

void CXMLElement::ReplaceChildWithChildrenOf(size_t index, const CXMLElement* source) {
  if (index >= children_.size()) return;
  // Everything that can fail comes first: the source may be the child or lie inside it.
  std::vector<Owned> clones = source->CloneChildren();
  children_.reserve(children_.size() + clones.size());  // the insert below cannot fail then
  for (const Owned& c : clones) c->parent_ = this;
  Owned replaced = std::move(children_[index]);
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(clones.begin()),
                   std::make_move_iterator(clones.end()));
}

void CXMLElement::UnwrapChild(size_t index) {
  if (index >= children_.size()) return;
  std::vector<Owned>& moved = children_[index]->children_;
  children_.reserve(children_.size() + moved.size());  // the insert below cannot fail then
  for (const Owned& c : moved) c->parent_ = this;
  Owned unwrapped = std::move(children_[index]);
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(moved.begin()),
                   std::make_move_iterator(moved.end()));
  moved.clear();
}

// ---- Measures -------------------------------------------------------------------------------

namespace {
void Count(const CXMLElement* e, int32_t limit, int32_t* n) {
  *n += 1 + static_cast<int32_t>(e->Attributes().size());
  for (const CXMLElement* c : e->Children()) {
    if (*n > limit) return;
    Count(c, limit, n);
  }
}
}  // namespace

int32_t CountNodes(const CXMLElement* e, int32_t limit) {
  int32_t n = 0;
  Count(e, limit, &n);
  return n > limit ? limit + 1 : n;
}

int TreeHeight(const CXMLElement* e) {
  int below = 0;
  for (const CXMLElement* c : e->Children()) {
    int h = TreeHeight(c);
    if (h > below) below = h;
  }
  return below + 1;
}

// ---- CXMLParser -------------------------------------------------------------------------------

CXMLParser::~CXMLParser() = default;

namespace {
void Empty(CXMLElement* top) {
  top->DeleteChildren();
  top->ClearAttributes();
  top->SetText(CSmallStr());
  top->SetName(CSmallStr());  // a failed parse must not leave the previous document's name behind
}
}  // namespace

int CXMLParser::Parse(const char* text) {
  Empty(&top_);
  depth_ = 0;
  nodes_ = 0;
  limitReached_ = false;
  if (!text) return 0;
  const char* pos = text;
  lineFrom_ = text;
  line_ = 1;
  int read;
  try {
    read = ParseElement(&pos, nullptr);
  } catch (...) {
    Empty(&top_);  // a half-read document is no document
    throw;
  }
  if (!limitReached_) return read;
  Empty(&top_);
  return 0;
}

int CXMLParser::ParseElement(const char** position, CXMLElement* parent) {
  const char* p = *position;
  const char* lt;
  for (;;) {
    lt = std::strchr(p, '<');
    if (!lt) return 0;
    if (std::strncmp(lt, "<!--", 4) == 0) {
      const char* end = std::strstr(lt + 4, "-->");
      if (!end) return 0;
      p = end + 3;
      continue;
    }
    if (std::strncmp(lt, "<?", 2) == 0) {
      const char* end = std::strstr(lt + 2, "?>");
      if (!end) return 0;
      p = end + 2;
      continue;
    }
    break;
  }
  if (lt[1] == '/') {
    *position = lt + 1;  // the end tag closes the parent, whatever its name
    return 0;
  }
  const char* nameBegin = lt + 1;
  const char* nameEnd = nameBegin;
  while (*nameEnd && *nameEnd != ' ' && *nameEnd != '>') ++nameEnd;
  if (!*nameEnd) return 0;
  const char* stop = nameEnd;  // the space or '>' that ended the name
  bool selfClosing = nameEnd > nameBegin && nameEnd[-1] == '/';
  if (selfClosing) --nameEnd;
  // Past a limit the whole document fails: every caller up the chain stops reading.
  if (depth_ >= script_limits::kMaxTreeDepth || ++nodes_ > nodeLimit_) {
    limitReached_ = true;
    return 0;
  }

  CXMLElement::Owned created = parent ? std::make_unique<CXMLElement>() : nullptr;
  CXMLElement* element = parent ? created.get() : Top();
  element->SetName(nameEnd > nameBegin ? CSmallStr(nameBegin, static_cast<int>(nameEnd - nameBegin)) : CSmallStr(""));
  element->parent_ = parent;  // known while its attributes and children are read; it is taken at the end
  if (lineFrom_ && lineFrom_ <= lt) {
    for (; lineFrom_ < lt; ++lineFrom_)
      if (*lineFrom_ == '\n') ++line_;
  }
  element->source_ = source_;
  element->line_ = line_;

  if (selfClosing) {
    p = stop + (*stop == '>' ? 1 : 0);
    // "<a/ x>" is not a self-closing form the content uses; skip to the '>' that ends it.
    if (*stop != '>') {
      const char* gt = std::strchr(stop, '>');
      p = gt ? gt + 1 : stop + std::strlen(stop);
    }
  } else {
    const char* gt = std::strchr(stop, '>');
    if (!gt) return 0;
    ParseAttributes(stop, element, gt);
    if (limitReached_) return 0;
    p = gt + 1;
    const char* next = std::strchr(p, '<');
    if (next) {
      const char* b = p;
      const char* e = next;
      while (b < e && IsSpaceChar(*b)) ++b;
      while (e > b && IsSpaceChar(e[-1])) --e;
      if (e > b) element->SetText(CSmallStr(b, static_cast<int>(e - b)));
    }
    if (gt[-1] != '/') {
      ++depth_;
      while (ParseElement(&p, element)) {
      }
      --depth_;
      if (limitReached_) return 0;
    }
  }
  if (parent) parent->AppendChild(std::move(created));
  *position = p;
  return 1;
}

int CXMLParser::ParseAttributes(const char* start, CXMLElement* element, const char* end) {
  const char* p = start;
  for (;;) {
    const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (!eq) return 1;
    const char* open = eq + 1;
    while (open < end && *open != '\'' && *open != '"') ++open;
    if (open >= end) return 0;
    const char* close = static_cast<const char*>(std::memchr(open + 1, *open, static_cast<size_t>(end - open - 1)));
    if (!close) return 0;
    if (++nodes_ > nodeLimit_) {
      limitReached_ = true;
      return 0;
    }
    // An empty value is still text, unlike a missing attribute.
    CSmallStr value = close > open + 1 ? CSmallStr(open + 1, static_cast<int>(close - open - 1)) : CSmallStr("");
    element->StoreAttribute(p, eq, value, 0);
    p = close + 1;
  }
}
