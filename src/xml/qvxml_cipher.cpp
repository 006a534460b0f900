// CQVXml's cipher key and the enciphered payloads of framed files.
#include <cstring>
#include <new>
#include <string>

#include <zarazod/qvlog.h>

#include "xml/qvxml.h"

namespace qvlib {
namespace {

CQVLog* Log() { return CQVLog::GetInstance(); }

// The accepted digest decides the key length, since SetCrypto takes the digest's bits divided by 8
// as the size of the key material: a 128-bit digest gives 16 bytes.
bool IsDocumentKeyType(int iKeyType) {
  return iKeyType == CRYPTO_KEY_CRC32 || iKeyType == CRYPTO_KEY_MD5 ||
         iKeyType == CRYPTO_KEY_SHA1 || iKeyType == CRYPTO_KEY_SHA256;
}

// Writing through a volatile pointer keeps the compiler from dropping the stores as dead, which it
// could do because the buffer is deleted right afterwards.
void Wipe(BYTE* bytes, DWORD size) {
  volatile BYTE* p = bytes;
  for (DWORD i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace

// Leaves every key field null, zero or empty, so a second call does nothing more.
void CQVXml::FreeKey() {
  if (m_key != nullptr) m_crypto.CryptoDestroy(m_key);
  m_key = nullptr;
  if (m_keyMaterial != nullptr) {
    Wipe(m_keyMaterial, m_keyMaterialSize);
    delete[] m_keyMaterial;
  }
  m_keyMaterial = nullptr;
  m_keyMaterialSize = 0;
  m_password.Empty();
  m_cryptoSet = FALSE;
}

HRESULT CQVXml::SetCrypto(int iCryptoType, LPCWSTR pszPassword,
                          int iKeyType) {
  if (pszPassword == nullptr) {
    Log()->LogError(L"CQVXml::SetCrypto(...) pszPassword=NULL");
    return E_INVALIDARG;
  }
  if (!IsDocumentKeyType(iKeyType)) {
    Log()->LogError(L"CQVXml::SetCrypto(...) iKeyType Invalid");
    return E_INVALIDARG;
  }
  const DWORD bits = CQVCrypto::CryptoGetKeyBits(iKeyType);
  const DWORD size = bits / 8;
  BYTE* material = new (std::nothrow) BYTE[size];
  if (material == nullptr) return E_FAIL;
  if (!m_crypto.CryptoDeriveKey(pszPassword, iKeyType, material, nullptr, 0)) {
    Wipe(material, size);
    delete[] material;
    Log()->LogError(L"CQVXml::SetCrypto(...) CryptoDeriveKey FAILED ");
    return E_FAIL;
  }
  void* key = m_crypto.CryptoCreate(iCryptoType, material, bits);
  if (key == nullptr) {
    Wipe(material, size);
    delete[] material;
    Log()->LogError(L"CQVXml::SetCrypto(...) CryptoCreate FAILED ");
    return E_FAIL;
  }
  // The old key goes only now, when the new cipher exists, so each failure return above leaves the
  // earlier key usable.
  FreeKey();
  m_key = key;
  m_keyMaterial = material;
  m_keyMaterialSize = size;
  m_password = pszPassword;
  m_cryptoSet = TRUE;
  return S_OK;
}

// Replaces whatever key was set before. The payload keeps its full length, padding included, so
// the header's plainSize is still needed to find where the text ends.
HRESULT CQVXml::Decrypt(std::string* payload, LPCWSTR path) {
  if (FAILED(SetCrypto(CRYPTO_CIPHER_BLOWFISH, XmlKeyName(path).c_str(),
                       CRYPTO_KEY_MD5))) {
    return E_FAIL;
  }
  // The key is already set at this point; an empty payload just has no bytes to decipher.
  if (payload->empty()) return S_OK;
  BYTE* bytes = reinterpret_cast<BYTE*>(&(*payload)[0]);
  if (!m_crypto.CryptoDecrypt(m_key, bytes,
                              static_cast<DWORD>(payload->size()))) {
    // Only whole cipher blocks were ever written.
    Log()->LogError(L"CQVXml::LoadFile damaged file header FileName=%s",
                    path);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CQVXml::Encrypt(const std::string& plain, LPCWSTR target,
                        QVXmlFileHeader* header, std::string* out) {
  if (FAILED(SetCrypto(CRYPTO_CIPHER_BLOWFISH, XmlKeyName(target).c_str(),
                       CRYPTO_KEY_MD5))) {
    return E_FAIL;
  }
  const DWORD length = static_cast<DWORD>(plain.size());
  const DWORD padded = m_crypto.CryptoGetPaddedSize(m_key, length);
  // Rounding up near the 32-bit limit can wrap to a small number, and the buffer allocated from it
  // could not hold the text.
  if (padded < length) return E_FAIL;
  out->assign(padded, '\0');
  if (length != 0 &&
      !m_crypto.CryptoEncrypt(m_key, reinterpret_cast<const BYTE*>(plain.data()),
                              reinterpret_cast<BYTE*>(&(*out)[0]), length)) {
    return E_FAIL;
  }
  // Sizes are recorded only after enciphering succeeded, so a failure leaves the header as it was.
  // With rounding to Blowfish's 8-byte blocks, 13 bytes of text give encryptedSize 16 and
  // plainSize 13.
  m_encryptedBufferSize = padded;
  m_dumpSize = static_cast<int>(length);
  header->encryptedSize = padded;
  header->plainSize = length;
  return S_OK;
}

}  // namespace qvlib
