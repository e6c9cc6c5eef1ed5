// The XML reader: a minimal reader for the subset the content uses (elements, quoted attributes,
// one run of text per element; comments and processing instructions skipped). No entities, no
// CDATA, end tags are not matched. Portable: no platform headers.
//
// Documents are not trusted: one nested deeper than script_limits::kMaxTreeDepth, or holding more
// nodes than the parser's limit, fails to parse as a whole (nothing after the limit is dropped
// silently). Tree operations throw std::bad_alloc when memory runs out and leak nothing then.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/hresult.h"
#include "base/smallstr.h"
#include "script/script_limits.h"

struct IFileLoader;

struct CXMLAttribute {
  CSmallStr value;
  int32_t hidden = 0;  // 1 for the engine's own attributes (__base__): readable, never serialized
};

// An element owns its children: they live as long as it holds them, and every operation that takes
// children out of a tree destroys or hands over what it took.
class CXMLElement {
 public:
  using AttributeMap = std::map<CSmallStr, CXMLAttribute>;
  using Owned = std::unique_ptr<CXMLElement>;

  // The children in document order, seen as plain pointers (the element keeps owning them).
  class ChildRange {
   public:
    class iterator {
     public:
      explicit iterator(const Owned* at) : at_(at) {}
      CXMLElement* operator*() const { return at_->get(); }
      iterator& operator++() {
        ++at_;
        return *this;
      }
      bool operator==(const iterator& o) const { return at_ == o.at_; }
      bool operator!=(const iterator& o) const { return at_ != o.at_; }

     private:
      const Owned* at_;
    };
    explicit ChildRange(const std::vector<Owned>& children) : children_(&children) {}
    iterator begin() const { return iterator(children_->data()); }
    iterator end() const { return iterator(children_->data() + children_->size()); }
    size_t size() const { return children_->size(); }
    bool empty() const { return children_->empty(); }

   private:
    const std::vector<Owned>* children_;
  };

  CXMLElement() = default;
  CXMLElement(const CXMLElement&) = delete;
  CXMLElement& operator=(const CXMLElement&) = delete;
  ~CXMLElement();

  // 1 and the value on a hit; 0 on a miss, leaving out as it was.
  int GetAttribute(const char* name, CSmallStr* out) const;
  // The value of an attribute, or an empty string when it is missing.
  CSmallStr Attribute(const char* name) const;
  // An existing name (as given) gets the new value and keeps its hidden flag; a new one is stored
  // under its trimmed name unless that trimmed name already exists.
  void SetAttribute(const char* name, const char* value, int32_t hidden = 0);
  // The same, sharing the value's text block (and the name's, when it becomes the key).
  void SetAttribute(const char* name, const CSmallStr& value, int32_t hidden = 0);
  void SetAttribute(const CSmallStr& name, const CSmallStr& value, int32_t hidden = 0);
  // The children with exactly this name, in document order (not copies; this element owns them).
  std::vector<CXMLElement*> FindChildren(const char* name) const;
  // Name, attributes, source and line; no text. Deep also clones the children. The copy is held by
  // no element yet, but its Parent() is this element's parent: where it was copied from.
  Owned Clone(bool deep) const;
  void DeleteChildren();
  // Appends XML text; hidden attributes are left out and nothing is escaped.
  void Serialize(CSmallStr* out, int depth, bool withTag, bool withAttributes) const;
  // Serialize, or false with out unchanged when the text would be longer than maxLength.
  bool SerializeWithin(CSmallStr* out, int depth, bool withTag, bool withAttributes, size_t maxLength) const;
  // Takes the source's name and attributes and deep clones of its children.
  void ReplaceContent(const CXMLElement* source);
  // Puts deep clones of source's children in the place of the child at index, which is destroyed
  // (source may be that child, or lie inside it). No effect past the last child.
  void ReplaceChildWithChildrenOf(size_t index, const CXMLElement* source);
  // Moves the children of the child at index into its place; the emptied child is destroyed. No
  // effect past the last child.
  void UnwrapChild(size_t index);

  const CSmallStr& Name() const { return name_; }
  void SetName(const CSmallStr& name);
  const CSmallStr& Text() const { return text_; }
  void SetText(const CSmallStr& text) { text_ = text; }
  // The element that holds this one; null for a top element. A copy names where it was copied from
  // until an element takes it.
  CXMLElement* Parent() const { return parent_; }
  const AttributeMap& Attributes() const { return attributes_; }
  void ClearAttributes() { attributes_.clear(); }
  ChildRange Children() const { return ChildRange(children_); }
  size_t ChildCount() const { return children_.size(); }
  CXMLElement* Child(size_t i) const { return children_[i].get(); }
  // Takes the child (also when it throws); its parent becomes this element.
  void AppendChild(Owned child);
  // Position of child in the list, or -1.
  int IndexOf(const CXMLElement* child) const;

  // Where the start tag was read: the document's source name (LoadXml: the file's content URL)
  // and its 1-based line; empty and 0 for elements made by code. Copies keep them.
  const CSmallStr& Source() const { return source_; }
  int Line() const { return line_; }

  // A small number that a reader of the tree worked out from the element's name (the script
  // engine: which statement it is), kept so that it is worked out once. kNoNameTag until set, and
  // again whenever the name changes; copies keep it.
  static constexpr int8_t kNoNameTag = -1;
  int8_t NameTag() const { return nameTag_; }
  void SetNameTag(int8_t tag) { nameTag_ = tag; }

 private:
  friend class CXMLParser;
  // SetAttribute for the name [name, end); the value's text block is shared, not copied.
  void StoreAttribute(const char* name, const char* end, const CSmallStr& value, int32_t hidden);
  // False as soon as out holds more than limit characters.
  bool SerializeTo(std::vector<char>* out, bool lead, int depth, bool withTag, bool withAttributes, size_t limit) const;
  // Deep clones of the children, parented to nothing yet.
  std::vector<Owned> CloneChildren() const;

  AttributeMap attributes_;
  std::vector<Owned> children_;
  CSmallStr name_;
  CXMLElement* parent_ = nullptr;
  CSmallStr text_;
  CSmallStr source_;
  int line_ = 0;
  int8_t nameTag_ = kNoNameTag;
};

class CXMLParser {
 public:
  CXMLParser() = default;
  CXMLParser(const CXMLParser&) = delete;
  CXMLParser& operator=(const CXMLParser&) = delete;
  virtual ~CXMLParser();
  // Reads the first element of text into the top element; nonzero on success. A document past a
  // limit fails whole: 0, with the top element emptied and LimitReached() true.
  virtual int Parse(const char* text);
  // 1 when an element was read (position moves past it), 0 at an end tag or the end of the text.
  virtual int ParseElement(const char** position, CXMLElement* parent);
  // 1 on a clean end of the attribute text [start, end), 0 on a malformed value.
  virtual int ParseAttributes(const char* start, CXMLElement* element, const char* end);

  CXMLElement* Top() { return &top_; }
  const CXMLElement* Top() const { return &top_; }
  // The name every element of the next Parse carries as its source (diagnostics only).
  void SetSource(const char* source) { source_ = source ? source : ""; }

  // Whether the last Parse failed for a limit: nesting deeper than kMaxTreeDepth, or more nodes
  // (elements and attributes) than the node limit.
  bool LimitReached() const { return limitReached_; }
  // Nodes read by the last Parse.
  int32_t NodeCount() const { return nodes_; }
  // The most nodes a Parse may read; script_limits::kMaxDocumentNodes unless set lower.
  void SetNodeLimit(int32_t limit) { nodeLimit_ = limit; }

 private:
  CXMLElement top_;
  CSmallStr source_;
  // Line counting for the elements' start tags: start tags are met in text order, so the count
  // moves forward only and costs one pass over the text.
  const char* lineFrom_ = nullptr;
  int line_ = 1;
  int depth_ = 0;  // open elements above the one being read
  int32_t nodes_ = 0;
  int32_t nodeLimit_ = script_limits::kMaxDocumentNodes;
  bool limitReached_ = false;
};

// Reads name through the loader and prepares it: every element outside "ifdef" subtrees gets the
// hidden __base__ (the file's folder URL with '\\' separators and a trailing '\\') and its url
// attributes resolved against it. S_OK when the text held an element; E_OUTOFMEMORY when the file
// is larger than kMaxDocumentBytes, reaches a limit of the parser or memory runs out (the parser
// is left empty); E_FAIL otherwise. bytes (optional) receives the size of the file that was read.
HRESULT LoadXml(const char* name, CXMLParser* parser, const char* defaultPackage, IFileLoader* loader,
                size_t* bytes = nullptr);

// Elements and attributes of the subtree at e; the count stops at limit + 1.
int32_t CountNodes(const CXMLElement* e, int32_t limit);
// Levels of the subtree at e: 1 for an element without children.
int TreeHeight(const CXMLElement* e);

// The base-mode preparation of LoadXml, for an already parsed tree.
void PrepareBase(CXMLElement* element, const char* base);
