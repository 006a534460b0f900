// CQVXml: a document over libxml2 behind IQVXml, with the framed
// (compressed, encrypted) file forms, and the factory of documents.
#ifndef ZARAZOD_SRC_XML_QVXML_H_
#define ZARAZOD_SRC_XML_QVXML_H_

#include <windows.h>

#include <libxml/tree.h>

#include <string>

#include <zarazod/qvfile.h>
#include <zarazod/qvstring.h>
#include <zarazod/qvxml.h>

#include "xml/qvcrypto.h"
#include "xml/qvxml_header.h"

namespace qvlib {

// A new document object of implementation `type`: XML_IMPL_LIBXML2 gives a
// CQVXml, XML_IMPL_MSXML a CQVMsXml (null when its COM document cannot be
// made), every other type null. Safe from any thread; a CQVMsXml belongs to
// the calling thread's COM apartment, which it enters.
IQVXml* CreateXmlInterface(int type);

// One document, closed when made; LoadFile, LoadFromText and Create open
// it, each closing the previous document first, and only the destructor
// closes it otherwise. The form of the last framed file loaded (its
// compressed and encrypted flags) persists and decides how SaveFile
// writes: plain, compressed, encrypted, or compressed and encrypted.
//
// Encrypted files are keyed by their file name, so one copied under another
// name no longer loads. Saves never overwrite the target in place: the new
// content goes to a file beside it that replaces the target in one rename.
// One thread at a time; closing frees only this document.
class CQVXml final : public IQVXml {
 public:
  CQVXml();
  CQVXml(const CQVXml&) = delete;
  CQVXml& operator=(const CQVXml&) = delete;

  HRESULT LoadFile(LPCWSTR pstrXMLFile) override;
  HRESULT LoadFromText(LPCWSTR pstrText) override;
  HRESULT Create(LPCWSTR pstrXMLFile, LPCWSTR pstrRootName,
                 IQVXmlNode** ppRootNode) override;
  HRESULT SaveFile(LPCWSTR pstrXMLFile) override;
  HRESULT SaveToText(BSTR* pbstrText) override;
  HRESULT GetNode(LPCWSTR pstrNodePath, IQVXmlNode** ppNode) override;
  HRESULT GetRootNode(IQVXmlNode** ppNode) override;
  void Release() override;

  // Makes the cipher key for the framed forms: the digest `iKeyType` of
  // `pszPassword` (CRYPTO_KEY_CRC32, _MD5, _SHA1 or _SHA256) keys cipher
  // `iCryptoType`. A key from an earlier call is replaced on success and
  // kept on failure. S_OK, E_INVALIDARG (null password, other key types) or
  // E_FAIL (the digest or the cipher refused, such as a key size the cipher
  // does not take).
  HRESULT SetCrypto(int iCryptoType, LPCWSTR pszPassword, int iKeyType);

  BOOL m_bOpen;
  CQVString m_fileName;
  xmlDocPtr m_doc;
  DWORD m_encryptedBufferSize;
  int m_dumpSize;
  BOOL m_cryptoSet;
  BOOL m_saveCompressed;
  QVXmlFileHeader m_header;
  CQVCrypto m_crypto;
  void* m_key;
  BYTE* m_keyMaterial;
  DWORD m_keyMaterialSize;
  CQVString m_password;

 private:
  ~CQVXml() override;

  // Frees the document and the key; the name is forgotten.
  void Close();
  void FreeKey();
  // Takes the parsed `doc` as the open document (null: the load failed).
  bool Adopt(xmlDocPtr doc);
  // LoadFile after the magic was found; `file` is at offset 0.
  HRESULT LoadFramed(CQVFile& file, LPCWSTR path);
  // Deciphers `payload` in place with the key of `path`'s file name.
  HRESULT Decrypt(std::string* payload, LPCWSTR path);
  // Enciphers `plain` with the key of `target`'s file name into `out` and
  // fills `header`'s encrypted and plain sizes.
  HRESULT Encrypt(const std::string& plain, LPCWSTR target,
                  QVXmlFileHeader* header, std::string* out);
  HRESULT SavePlain(LPCWSTR target);
  HRESULT SaveFramed(LPCWSTR target);
  // Writes m_header and `payload` as the new content of `target`; the
  // encrypted forms log their failures.
  HRESULT WriteFramed(LPCWSTR target, const std::string& payload,
                      bool logFailures);
};

// The name an encrypted document's key is made from: the text after the
// last separator of `path`, trailing separators removed first.
std::wstring XmlKeyName(const wchar_t* path);

}  // namespace qvlib

#endif  // ZARAZOD_SRC_XML_QVXML_H_
