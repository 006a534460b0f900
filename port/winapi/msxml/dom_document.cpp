// The DOM document: the node that owns a tree, loads it from files, text or
// streams and writes it out.
#include <windows.h>
#include <winapi/msxml_classes.h>

#include <libxml/tree.h>

#include <new>
#include <string>

#include "dom_io.h"
#include "dom_lists.h"
#include "dom_node.h"
#include "dom_text.h"

namespace winapi {
namespace msxml {
namespace {

// Both readers put a buffer of this size on the stack, so raising it costs stack space in every
// load.
constexpr DWORD kChunk = 64 * 1024;

// The whole of the file at `path` (Windows form); false with the thread's
// last error when it cannot be read.
bool ReadWholeFile(const wchar_t* path, std::string* bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  char chunk[kChunk];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, chunk, kChunk, &read, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of no bytes marks the end of the file. After a failure the bytes read so
    // far stay in the string, and load ignores them.
    if (read == 0) break;
    bytes->append(chunk, read);
  }
  CloseHandle(file);
  return ok;
}

// Reads from the stream's present position, without rewinding, until a read yields nothing. A
// short read is not taken for the end.
bool ReadWholeStream(IStream* stream, std::string* bytes) {
  char chunk[kChunk];
  for (;;) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(chunk, kChunk, &read);
    if (FAILED(hr)) return false;
    if (read == 0) return true;
    bytes->append(chunk, read);
  }
}

// Opening truncates an existing file, so callers must have the complete output in hand first; save
// serializes before it comes here.
HRESULT WriteWholeFile(const wchar_t* path, const std::string& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  HRESULT hr = S_OK;
  for (size_t done = 0; done < bytes.size();) {
    const size_t left = bytes.size() - done;
    // WriteFile counts in a DWORD, which a size_t may exceed, so output goes in slices of at most
    // 1 GiB: 2.5 GiB takes at least three writes. The loop advances by what was written, not by
    // what was asked.
    const DWORD slice =
        left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, slice, &written, nullptr) ||
        written == 0) {
      hr = HRESULT_FROM_WIN32(GetLastError());
      // A write that reports success but moves no bytes may leave the last error at 0, which
      // HRESULT_FROM_WIN32 turns into S_OK; without this the save would pass for complete.
      if (SUCCEEDED(hr)) hr = E_FAIL;
      break;
    }
    done += written;
  }
  // A failing close can mean lost data, so it fails the save too, but an earlier write error is
  // kept as the more telling one.
  if (!CloseHandle(file) && SUCCEEDED(hr)) hr = E_FAIL;
  return hr;
}

HRESULT WriteWholeStream(IStream* stream, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const size_t left = bytes.size() - done;
    const ULONG slice =
        left > (1u << 30) ? (1u << 30) : static_cast<ULONG>(left);
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes.data() + done, slice, &written);
    if (FAILED(hr)) return hr;
    // Success with nothing written would make this loop spin forever, so it counts as a full
    // medium.
    if (written == 0) return STG_E_MEDIUMFULL;
    done += written;
  }
  return S_OK;
}

// The stream an object variant carries, or null.
IStream* StreamOf(const VARIANT& value) {
  if ((value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) ||
      value.punkVal == nullptr) {
    return nullptr;
  }
  IStream* stream = nullptr;
  // QueryInterface adds a reference, which passes to the caller: load and save each release the
  // stream once they are done with it.
  if (FAILED(value.punkVal->QueryInterface(
          IID_IStream, reinterpret_cast<void**>(&stream)))) {
    return nullptr;
  }
  return stream;
}

// Clears the result before failing, so that a caller who ignores the code finds null and not a
// stray pointer.
template <class T>
HRESULT NotImplemented(T** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

// Flags come back exactly as they were set, with no folding to VARIANT_TRUE (-1): a caller who
// stored 1 reads 1.
HRESULT GetFlag(VARIANT_BOOL value, VARIANT_BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// The document is itself a node wrapper, standing on the document node of tree_. It shares that
// tree with the wrappers it hands out, and a load swaps in a new tree without touching theirs. The
// tree points back through its owner, a plain pointer that this class must set and clear whenever
// it takes up or leaves a tree.
class Document final : public NodeImpl<IXMLDOMDocument2> {
 public:
  explicit Document(std::shared_ptr<DomTree> tree)
      : NodeImpl(tree, tree->doc_node()) {
    tree_->set_owner(this);
  }

  STDMETHODIMP get_doctype(IXMLDOMDocumentType** out) override {
    return NotImplemented(out);
  }
  STDMETHODIMP get_implementation(IXMLDOMImplementation** out) override {
    return NotImplemented(out);
  }
  STDMETHODIMP get_documentElement(IXMLDOMElement** out) override {
    if (out == nullptr) return E_POINTER;
    // A tree without a root element, such as the one a failed load leaves, passes null to WrapNode
    // here.
    return WrapNode(tree_, xmlDocGetRootElement(tree_->doc()),
                    IID_IXMLDOMElement, reinterpret_cast<void**>(out));
  }
  STDMETHODIMP putref_documentElement(IXMLDOMElement*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP createElement(BSTR tagName, IXMLDOMElement** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const std::string name = BstrToUtf8(tagName);
    // libxml2 builds a node from whatever name it is given, so a malformed one has to be stopped
    // here or it would be written out as broken XML.
    if (!IsXmlName(name)) return E_FAIL;
    xmlNodePtr node =
        xmlNewDocNode(tree_->doc(), nullptr, Chars(name), nullptr);
    return Made(node, IID_IXMLDOMElement, reinterpret_cast<void**>(out));
  }
  STDMETHODIMP createDocumentFragment(IXMLDOMDocumentFragment** out) override {
    return NotImplemented(out);
  }
  STDMETHODIMP createTextNode(BSTR, IXMLDOMText** out) override {
    return NotImplemented(out);
  }
  STDMETHODIMP createComment(BSTR, IXMLDOMComment** out) override {
    return NotImplemented(out);
  }
  STDMETHODIMP createCDATASection(BSTR, IXMLDOMCDATASection** out) override {
    return NotImplemented(out);
  }
  STDMETHODIMP createProcessingInstruction(
      BSTR target, BSTR data, IXMLDOMProcessingInstruction** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const std::string name = BstrToUtf8(target);
    if (!IsXmlName(name)) return E_FAIL;
    // The UTF-8 copy of data is a temporary that lives to the end of this statement; that is
    // enough, as libxml2 copies the content into the node.
    xmlNodePtr node =
        xmlNewDocPI(tree_->doc(), Chars(name), Chars(BstrToUtf8(data)));
    return Made(node, IID_IXMLDOMProcessingInstruction,
                reinterpret_cast<void**>(out));
  }
  STDMETHODIMP createAttribute(BSTR name, IXMLDOMAttribute** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const std::string utf8 = BstrToUtf8(name);
    if (!IsXmlName(utf8)) return E_FAIL;
    xmlAttrPtr node = xmlNewDocProp(tree_->doc(), Chars(utf8), nullptr);
    // xmlAttr begins with the same fields as xmlNode, type among them, which is what lets libxml2
    // trees pass attributes around as nodes.
    return Made(reinterpret_cast<xmlNodePtr>(node), IID_IXMLDOMAttribute,
                reinterpret_cast<void**>(out));
  }
  STDMETHODIMP createEntityReference(BSTR,
                                     IXMLDOMEntityReference** out) override {
    return NotImplemented(out);
  }
  STDMETHODIMP getElementsByTagName(BSTR tagName,
                                    IXMLDOMNodeList** list) override {
    if (list == nullptr) return E_POINTER;
    *list = nullptr;
    if (tagName == nullptr) return E_INVALIDARG;
    return MakeSnapshotList(
        tree_, ElementsByTagName(node_, BstrToUtf8(tagName)), list);
  }
  STDMETHODIMP createNode(VARIANT, BSTR, BSTR, IXMLDOMNode** out) override {
    return NotImplemented(out);
  }
  STDMETHODIMP nodeFromID(BSTR, IXMLDOMNode** out) override {
    return NotImplemented(out);
  }

  // An argument of the wrong kind fails with E_INVALIDARG and leaves the present tree alone. A
  // source that cannot be read or parsed is no error code: it reaches Loaded as a null document,
  // which empties the tree and returns S_FALSE with *ok false.
  STDMETHODIMP load(VARIANT source, VARIANT_BOOL* ok) override {
    if (ok != nullptr) *ok = VARIANT_FALSE;
    std::string bytes;
    bool read = false;
    std::wstring url;
    if (source.vt == VT_BSTR) {
      if (source.bstrVal == nullptr) return E_INVALIDARG;
      url.assign(source.bstrVal, SysStringLen(source.bstrVal));
      read = ReadWholeFile(url.c_str(), &bytes);
    } else if (IStream* stream = StreamOf(source)) {
      read = ReadWholeStream(stream, &bytes);
      stream->Release();
    } else {
      return E_INVALIDARG;
    }
    // With no encoding given, the parser finds it from the byte order mark or the declaration.
    // loadXML has to name it instead.
    xmlDocPtr doc =
        read ? ParseDocument(bytes.data(), bytes.size(), nullptr) : nullptr;
    return Loaded(doc, url, ok);
  }
  STDMETHODIMP get_readyState(LONG* value) override {
    if (value == nullptr) return E_POINTER;
    *value = 4;  // complete: every load finishes before it returns
    return S_OK;
  }
  STDMETHODIMP get_parseError(IXMLDOMParseError** out) override {
    return NotImplemented(out);
  }
  STDMETHODIMP get_url(BSTR* out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // There is a URL only after a successful load from a path; text, streams and failed loads
    // leave none.
    if (url_.empty()) return S_FALSE;
    return MakeBstr(url_, out);
  }
  STDMETHODIMP get_async(VARIANT_BOOL* out) override {
    return GetFlag(async_, out);
  }
  STDMETHODIMP put_async(VARIANT_BOOL value) override {
    // Kept for get_async alone: load and loadXML finish before they return whatever the flag says,
    // which is also why abort has nothing to do.
    async_ = value;
    return S_OK;
  }
  STDMETHODIMP abort() override { return S_OK; }
  STDMETHODIMP loadXML(BSTR text, VARIANT_BOOL* ok) override {
    if (ok != nullptr) *ok = VARIANT_FALSE;
    // The text came wide: its bytes are UTF-8 now, whatever it declares.
    const std::string bytes = BstrToUtf8(text);
    // The empty URL makes Loaded forget the path of an earlier load, since the content no longer
    // comes from there.
    return Loaded(ParseDocument(bytes.data(), bytes.size(), "UTF-8"),
                  std::wstring(), ok);
  }
  STDMETHODIMP save(VARIANT destination) override {
    std::string bytes;
    if (destination.vt == VT_BSTR) {
      if (destination.bstrVal == nullptr || destination.bstrVal[0] == 0) {
        return E_INVALIDARG;
      }
      // Serializing comes before the file is opened, so a failure here leaves an existing file as
      // it was.
      if (!SerializeDocument(tree_->doc(), &bytes)) return E_FAIL;
      return WriteWholeFile(destination.bstrVal, bytes);
    }
    IStream* stream = StreamOf(destination);
    if (stream == nullptr) return E_INVALIDARG;
    HRESULT hr = E_FAIL;
    if (SerializeDocument(tree_->doc(), &bytes)) {
      hr = WriteWholeStream(stream, bytes);
    }
    // Reached whether or not serializing and writing worked, so the reference from StreamOf is
    // given back on each path.
    stream->Release();
    return hr;
  }
  STDMETHODIMP get_validateOnParse(VARIANT_BOOL* out) override {
    return GetFlag(validate_on_parse_, out);
  }
  STDMETHODIMP put_validateOnParse(VARIANT_BOOL value) override {
    validate_on_parse_ = value;
    return S_OK;
  }
  STDMETHODIMP get_resolveExternals(VARIANT_BOOL* out) override {
    return GetFlag(resolve_externals_, out);
  }
  STDMETHODIMP put_resolveExternals(VARIANT_BOOL value) override {
    resolve_externals_ = value;
    return S_OK;
  }
  STDMETHODIMP get_preserveWhiteSpace(VARIANT_BOOL* out) override {
    return GetFlag(preserve_white_space_, out);
  }
  STDMETHODIMP put_preserveWhiteSpace(VARIANT_BOOL value) override {
    preserve_white_space_ = value;
    return S_OK;
  }
  STDMETHODIMP put_onreadystatechange(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondataavailable(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP put_ontransformnode(VARIANT) override { return E_NOTIMPL; }

  STDMETHODIMP get_namespaces(IXMLDOMSchemaCollection** out) override {
    return NotImplemented(out);
  }
  STDMETHODIMP get_schemas(VARIANT* out) override {
    // Leaves a valid empty variant, which the caller may clear even after the failure.
    if (out != nullptr) VariantInit(out);
    return E_NOTIMPL;
  }
  STDMETHODIMP putref_schemas(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP validate(IXMLDOMParseError** out) override {
    return NotImplemented(out);
  }
  // Names and values compare case-sensitively, and a value is stored only after it has been
  // checked: "xpath" gives E_FAIL and the former language stays. An unknown name gives
  // E_INVALIDARG.
  STDMETHODIMP setProperty(BSTR name, VARIANT value) override {
    const std::wstring key = name != nullptr ? name : L"";
    std::string text;
    if (key == L"SelectionLanguage") {
      if (!VariantText(value, &text)) return E_FAIL;
      if (text != "XPath" && text != "XSLPattern") return E_FAIL;
      selection_language_ = text;
      return S_OK;
    }
    if (key == L"SelectionNamespaces") {
      if (!VariantText(value, &text)) return E_FAIL;
      selection_namespaces_ = text;
      return S_OK;
    }
    return E_INVALIDARG;
  }
  STDMETHODIMP getProperty(BSTR name, VARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    // VariantInit overwrites without freeing, so the caller must not pass a variant that still
    // owns something.
    VariantInit(value);
    const std::wstring key = name != nullptr ? name : L"";
    if (key == L"SelectionLanguage") {
      return MakeBstrVariant(Chars(selection_language_), value);
    }
    if (key == L"SelectionNamespaces") {
      return MakeBstrVariant(Chars(selection_namespaces_), value);
    }
    return E_INVALIDARG;
  }

 private:
  ~Document() override {
    // Node wrappers may keep the tree alive after the document has gone, and its plain owner
    // pointer would then dangle. The comparison leaves alone a tree that has another owner.
    if (tree_->owner() == this) tree_->set_owner(nullptr);
  }
  // IXMLDOMDocument2 derives from IXMLDOMDocument, so the same object pointer serves both.
  bool Answers(REFIID riid) const override {
    return IsEqualIID(riid, IID_IXMLDOMDocument) ||
           IsEqualIID(riid, IID_IXMLDOMDocument2);
  }

  // Hands out a node just made for the tree, which keeps it until it is
  // inserted.
  HRESULT Made(xmlNodePtr node, REFIID riid, void** out) {
    if (node == nullptr) return E_OUTOFMEMORY;
    // The tree takes charge of the loose node before it is wrapped, so a failure in WrapNode does
    // not leave it without an owner.
    tree_->Detach(node);
    return WrapNode(tree_, node, riid, out);
  }

  // The document shows `doc`, or an empty tree when the load failed: the
  // old tree goes either way (it lives on for nodes still held).
  HRESULT Loaded(xmlDocPtr doc, const std::wstring& url, VARIANT_BOOL* ok) {
    // The new tree is made before anything changes, so running out of memory keeps the old tree
    // and URL. Once Make succeeds the tree owns doc; until then it must be freed here.
    std::shared_ptr<DomTree> tree = DomTree::Make(doc);
    if (tree == nullptr) {
      if (doc != nullptr) xmlFreeDoc(doc);
      return E_OUTOFMEMORY;
    }
    if (tree_->owner() == this) tree_->set_owner(nullptr);
    tree_ = std::move(tree);
    // node_ has to move together with tree_: it points into the old tree, which the assignment
    // above may just have freed.
    node_ = tree_->doc_node();
    tree_->set_owner(this);
    url_ = doc != nullptr ? url : std::wstring();
    // *ok needs no change here, as load and loadXML set it to VARIANT_FALSE on entry.
    if (doc == nullptr) return S_FALSE;
    if (ok != nullptr) *ok = VARIANT_TRUE;
    return S_OK;
  }

  std::wstring url_;
  // Holds either "XSLPattern" or "XPath"; setProperty lets nothing else in.
  std::string selection_language_ = "XSLPattern";
  std::string selection_namespaces_;
  VARIANT_BOOL async_ = VARIANT_TRUE;
  VARIANT_BOOL validate_on_parse_ = VARIANT_TRUE;
  VARIANT_BOOL resolve_externals_ = VARIANT_FALSE;
  VARIANT_BOOL preserve_white_space_ = VARIANT_TRUE;
};

}  // namespace
}  // namespace msxml

HRESULT CreateDomDocument(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // Has to precede DomTree::Make, the first step here that builds a libxml2 document.
  msxml::LibraryInit();
  std::shared_ptr<msxml::DomTree> tree = msxml::DomTree::Make(nullptr);
  if (tree == nullptr) return E_OUTOFMEMORY;
  // Allocation gives null instead of throwing, so the failure goes back as a result code and not
  // as an exception through a COM call.
  msxml::Document* document = new (std::nothrow) msxml::Document(tree);
  if (document == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = document->QueryInterface(riid, ppv);
  // Drops the reference held since construction. After a successful QueryInterface the caller's is
  // the one left; after a failed one this destroys the document.
  document->Release();
  return hr;
}

}  // namespace winapi
