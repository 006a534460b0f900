/*
 * Tests XML files kept in a frame: a 36-byte header opening with !QVRQVR! and a payload that is
 * gzip data, encrypted data or both. Saving compresses first, then pads and encrypts; loading goes
 * the other way. The encryption key comes from the file's name, so the same bytes do not open
 * under another one. The header is parsed here byte by byte and gzip payloads go through the gzip
 * program, so the checks do not depend on the loader. Files without a frame, damaged frames and
 * the rules of SetCrypto follow.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "xml/qvcrypto.h"
#include "xml/qvxml.h"
#include "xml_fixture.h"

namespace zztest {
namespace {

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down to the lowest, so the bytes 24 00 00 00 give 36 whatever the
  // byte order of the machine. The cast keeps a byte of 0x80 or more from being sign-extended over
  // the others. There is no bounds check: four bytes must exist at `at`.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

void PutLe32(std::string* bytes, size_t at, uint32_t v) {
  // Overwrites four existing bytes and never lengthens the string.
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(v >> (8 * i));
}

// The header as the file holds it, read byte by byte.
struct Header {
  // Eight bytes of magic and seven four-byte fields make 36 bytes, which the file must have before
  // it is passed in.
  explicit Header(const std::string& file)
      : magic(file.substr(0, 8)),
        header_size(Le32(file, 8)),
        compressed(Le32(file, 12)),
        encrypted(Le32(file, 16)),
        stored(Le32(file, 20)),
        first_save(Le32(file, 24)),
        encrypted_size(Le32(file, 28)),
        plain(Le32(file, 32)) {}
  std::string magic;
  // `plain` counts the bytes before padding and encrypted_size those after it. With both flags
  // set, first_save holds the length of the XML text, while stored and plain hold that of its
  // compressed form.
  uint32_t header_size, compressed, encrypted, stored, first_save,
      encrypted_size, plain;
};

// gzip itself, as an independent reader of the compressed payloads.
std::string Gunzip(const TempDir& dir, const std::string& bytes) {
  WriteFileBytes(dir.File("payload.gz"), bytes);
  // The options -dc send the result to standard output and leave payload.gz in place, to be
  // overwritten by the next call.
  ProcessResult result = RunProcess({"/bin/gzip", "-dc", dir.File("payload.gz")});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

// Blowfish keyed with the MD5 digest of the UTF-16LE file name.
std::string Decipher(const std::wstring& file_name, std::string bytes) {
  // The payload arrives by value, so it can be decrypted in place without touching the caller's
  // copy.
  qvlib::CQVCrypto crypto;
  BYTE key[16];
  EXPECT_EQ(crypto.CryptoDeriveKey(file_name.c_str(), qvlib::CRYPTO_KEY_MD5, key,
                                   nullptr, 0),
            1);
  // The 16 bytes of the MD5 digest are the whole key, and its length is given in bits: 16 * 8 =
  // 128.
  void* context = crypto.CryptoCreate(qvlib::CRYPTO_CIPHER_BLOWFISH, key, 128);
  EXPECT_NE(context, nullptr);
  EXPECT_EQ(crypto.CryptoDecrypt(context, reinterpret_cast<BYTE*>(&bytes[0]),
                                 static_cast<DWORD>(bytes.size())),
            1);
  crypto.CryptoDestroy(context);
  return bytes;
}

const wchar_t kSource[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>\n"
    L"  <item name=\"\u00e9t\u00e9\">one</item>\n  <item>two</item>\n</settings>";
const char kSerialised[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>\n"
    "  <item name=\"\xC3\xA9t\xC3\xA9\">one</item>\n  <item>two</item>\n</settings>\n";

struct Form {
  const char* name;
  bool compressed;
  bool encrypted;
};
// The order matters: later tests pick the forms by index, with 0 for compressed, 1 for encrypted
// and 2 for both.
const Form kForms[] = {
    {"compressed", true, false},
    {"encrypted", false, true},
    {"compressed_and_encrypted", true, true},
};

class FramedTest : public XmlTest {
 protected:
  // Saves kSource in `form` as `name`; returns the file's bytes.
  std::string SaveInForm(const Form& form, const std::string& name) {
    Doc doc = Parse(kSource);
    // The form is chosen by setting the document's fields directly. SetCrypto is not called, so an
    // encrypted save takes its key from the file name.
    doc->m_saveCompressed = form.compressed;
    doc->m_header.encrypted = form.encrypted;
    EXPECT_EQ(doc->SaveFile(Path(name).c_str()), S_OK) << form.name;
    return Bytes(name);
  }
};

TEST_F(FramedTest, EachFormHoldsTheDocumentAsItsHeaderSays) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const std::string file = SaveInForm(form, "f.xml");
    // Has to stop the test on failure, since the header fields and the payload below are read at
    // fixed offsets.
    ASSERT_GT(file.size(), 36u);
    const Header h(file);
    const std::string payload = file.substr(36);
    EXPECT_EQ(h.magic, "!QVRQVR!");
    EXPECT_EQ(h.header_size, 36u);
    EXPECT_EQ(h.compressed, form.compressed ? 1u : 0u);
    EXPECT_EQ(h.encrypted, form.encrypted ? 1u : 0u);
    if (!form.encrypted) {
      // Without encryption the rest of the file is the gzip stream itself, with no padding, and
      // both encryption sizes stay zero.
      EXPECT_EQ(h.stored, payload.size());
      EXPECT_EQ(h.first_save, payload.size());
      EXPECT_EQ(h.encrypted_size, 0u);
      EXPECT_EQ(h.plain, 0u);
      EXPECT_EQ(Gunzip(dir_, payload), kSerialised);
      continue;
    }
    EXPECT_EQ(h.encrypted_size, payload.size());
    EXPECT_EQ(h.encrypted_size % 8, 0u);
    // Rounds up to whole blocks of 8 bytes: 13 plain bytes give (13 + 7) / 8 * 8 = 16, and 16 stay
    // 16.
    EXPECT_EQ(h.encrypted_size, (h.plain + 7) / 8 * 8);
    // Although the file was saved under a full path, only its last component goes into the key.
    const std::string plain = Decipher(L"f.xml", payload);
    // Whatever follows the plain bytes is zero padding, which a reader has to cut off by the
    // length in the header.
    EXPECT_EQ(plain.substr(h.plain), std::string(payload.size() - h.plain, '\0'));
    if (form.compressed) {
      EXPECT_EQ(h.stored, h.plain);
      // The minus one drops the literal's terminating zero, which is not part of the file.
      EXPECT_EQ(h.first_save, sizeof(kSerialised) - 1);
      EXPECT_EQ(Gunzip(dir_, plain.substr(0, h.plain)), kSerialised);
    } else {
      EXPECT_EQ(h.stored, 0u);
      EXPECT_EQ(h.first_save, 0u);
      EXPECT_EQ(plain.substr(0, h.plain), kSerialised);
    }
  }
}

TEST_F(FramedTest, EachFormLoadsAndIsSavedInTheSameForm) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    SaveInForm(form, "f.xml");
    Doc doc = NewDoc();
    ASSERT_EQ(doc->LoadFile(Path("f.xml").c_str()), S_OK);
    EXPECT_EQ(Utf8(Text(doc.get())), kSerialised);
    // Loading takes the form over from the header, which is how the unnamed save below knows to
    // write the same one.
    EXPECT_EQ(doc->m_saveCompressed != 0, form.compressed);

    // Two item elements match the path; the first one is changed, and the same path finds it again
    // after reloading.
    Node first = Find(doc.get(), L"settings/item");
    ASSERT_EQ(first->SetText(L"changed"), S_OK);
    ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
    const Header h(Bytes("f.xml"));
    EXPECT_EQ(h.magic, "!QVRQVR!");
    EXPECT_EQ(h.compressed, form.compressed ? 1u : 0u);
    EXPECT_EQ(h.encrypted, form.encrypted ? 1u : 0u);

    Doc again = NewDoc();
    ASSERT_EQ(again->LoadFile(Path("f.xml").c_str()), S_OK);
    EXPECT_EQ(Take(Find(again.get(), L"/settings/item")->GetText()), L"changed");
  }
}

TEST_F(FramedTest, EncryptedFilesDoNotLoadUnderAnotherName) {
  for (const Form& form : kForms) {
    if (!form.encrypted) continue;
    SCOPED_TRACE(form.name);
    // The frame stays intact and only the name differs. The key derived from copy.xml turns the
    // payload into bytes that are no XML, so the parser reports the failure, not the header check.
    WriteFileBytes(dir_.File("copy.xml"), SaveInForm(form, "original.xml"));
    Doc doc = NewDoc();
    EXPECT_EQ(doc->LoadFile(Path("copy.xml").c_str()), E_INVALIDARG);
    EXPECT_TRUE(Logged(L"CQVXml::LoadFile Invalid XML buffer xmlParseMemory FAILED"));
    // The same object can load a good file after a failed attempt.
    EXPECT_EQ(doc->LoadFile(Path("original.xml").c_str()), S_OK);
  }
}

TEST_F(FramedTest, FilesWithoutTheMagicAreOrdinaryXml) {
  struct Case {
    std::string bytes;
    HRESULT expected;
  } cases[] = {
      {"<a/>", S_OK},               // shorter than the magic
      {"!QVRQVR", E_INVALIDARG},    // most of the magic, then the end
      {"!QVRQVR?<a/>", E_INVALIDARG},
      {"<r>!QVRQVR!</r>", S_OK},
      {std::string("\xFF\xFE<\0a\0/\0>\0", 10), S_OK},  // UTF-16 with its mark
  };
  // All eight bytes of the magic must match; with only seven, or a different eighth, the file goes
  // to the XML parser and fails there. The UTF-16 row gives its length of 10 explicitly, because
  // its zero bytes would end an ordinary literal early.
  for (const Case& c : cases) {
    WriteFileBytes(dir_.File("p.xml"), c.bytes);
    Doc doc = NewDoc();
    EXPECT_EQ(doc->LoadFile(Path("p.xml").c_str()), c.expected) << c.bytes;
  }
}

TEST_F(FramedTest, PlainGzipFilesLoadAndStayCompressed) {
  WriteFileBytes(dir_.File("z.xml"), "<r><a>x</a></r>");
  // Run without -c, gzip replaces z.xml by z.xml.gz.
  ASSERT_EQ(RunProcess({"/bin/gzip", "-f", "-S", ".gz", dir_.File("z.xml")}).exit_code, 0);
  Doc doc = NewDoc();
  ASSERT_EQ(doc->LoadFile(Path("z.xml.gz").c_str()), S_OK);
  EXPECT_EQ(Take(Find(doc.get(), L"r/a")->GetText()), L"x");
  ASSERT_EQ(doc->SaveFile(nullptr), S_OK);
  const std::string saved = Bytes("z.xml.gz");
  // These two bytes are gzip's own signature, so a file that came without a frame is also saved
  // without one.
  EXPECT_EQ(saved.substr(0, 2), "\x1F\x8B");
  EXPECT_EQ(Gunzip(dir_, saved), "<?xml version=\"1.0\"?>\n<r><a>x</a></r>\n");
}

TEST_F(FramedTest, GzipMembersFollowOneAnother) {
  // Two members read as one stream, as gzip itself reads them; bytes after
  // the last member are not part of the document.
  auto gzip = [this](const std::string& text) {
    WriteFileBytes(dir_.File("part"), text);
    return RunProcess({"/bin/gzip", "-c", dir_.File("part")}).out;
  };
  // The split falls inside the word "first", so the text is right only if the output of both
  // members is joined before parsing.
  const std::string members = gzip("<r><a>fir") + gzip("st</a></r>");
  struct Case {
    std::string bytes;
    HRESULT expected;
  } cases[] = {
      {members, S_OK},
      {members + "trailing", S_OK},
      {members.substr(0, members.size() - 14), E_INVALIDARG},
  };
  // The third row loses 14 bytes: the 8-byte trailer of the second member and the last 6 bytes of
  // its compressed data. Stray bytes after a complete member are ignored, but an incomplete member
  // is an error.
  for (const Case& c : cases) {
    WriteFileBytes(dir_.File("m.xml"), c.bytes);
    Doc doc = NewDoc();
    ASSERT_EQ(doc->LoadFile(Path("m.xml").c_str()), c.expected) << c.bytes.size();
    if (c.expected == S_OK) {
      EXPECT_EQ(Take(Find(doc.get(), L"r/a")->GetText()), L"first");
    }
  }
}

TEST_F(FramedTest, DamagedFramesGiveClearResults) {
  const std::string compressed = SaveInForm(kForms[0], "c.xml");
  const std::string encrypted = SaveInForm(kForms[1], "e.xml");
  const std::string both = SaveInForm(kForms[2], "b.xml");
  // Patches one field in a copy of a good file, so each row differs from a loadable file in one
  // known way. The offsets are those of Header, and 36 is the start of the payload.
  auto with = [](std::string bytes, size_t at, uint32_t value) {
    PutLe32(&bytes, at, value);
    return bytes;
  };
  // Damage that the header shows, such as sizes that do not fit the file or no flag set, gives
  // E_FAIL. A consistent frame with an unreadable payload gives E_INVALIDARG: cut to 60 bytes with
  // a stored size of 24, the file adds up as 36 + 24 = 60, and only the gzip stream is broken.
  struct Case {
    const char* what;
    std::string bytes;
    const char* file;  // the name, which keys the encrypted forms
    HRESULT expected;
  } cases[] = {
      {"magic only", compressed.substr(0, 8), "c.xml", E_FAIL},
      {"half a header", compressed.substr(0, 20), "c.xml", E_FAIL},
      {"header without payload", compressed.substr(0, 36), "c.xml", E_FAIL},
      {"payload cut short", compressed.substr(0, compressed.size() - 5), "c.xml", E_FAIL},
      {"stored size beyond the file", with(compressed, 20, 0xFFFFFFFF), "c.xml", E_FAIL},
      {"gzip stream cut short", with(compressed.substr(0, 60), 20, 24), "c.xml",
       E_INVALIDARG},
      {"stored bytes not gzip", with(compressed, 36, 0x3C3C3C3C), "c.xml", E_INVALIDARG},
      {"neither flag", with(compressed, 12, 0), "c.xml", E_FAIL},
      {"encrypted size beyond the file", with(encrypted, 28, 0x7FFFFFF8), "e.xml", E_FAIL},
      {"plain size beyond the payload", with(encrypted, 32, Le32(encrypted, 28) + 1),
       "e.xml", E_FAIL},
      {"ragged cipher blocks", with(encrypted, 28, Le32(encrypted, 28) - 3), "e.xml",
       E_FAIL},
      {"no plain bytes", with(encrypted, 32, 0), "e.xml", E_INVALIDARG},
      {"encrypted payload cut short", encrypted.substr(0, encrypted.size() - 8), "e.xml",
       E_FAIL},
      {"compressed and encrypted, gzip cut", with(both, 32, Le32(both, 32) / 2), "b.xml",
       E_INVALIDARG},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir_.File(c.file), c.bytes);
    Doc doc = NewDoc();
    EXPECT_EQ(doc->LoadFile(Path(c.file).c_str()), c.expected) << c.what;
    // E_HANDLE means that no document is open, so a half-read one can never be written over the
    // damaged file.
    EXPECT_EQ(doc->SaveFile(nullptr), E_HANDLE) << c.what << ": stays closed";
  }
  EXPECT_TRUE(Logged(L"CQVXml::LoadFile damaged file header FileName="));
}

TEST_F(FramedTest, FailedEncryptedSaveKeepsTheTarget) {
  WriteFileBytes(dir_.File("keep.xml"), SaveInForm(kForms[1], "keep.xml"));
  const std::string before = Bytes("keep.xml");
  Doc doc = NewDoc();
  ASSERT_EQ(doc->LoadFile(Path("keep.xml").c_str()), S_OK);
  // The directory does not exist, so the output cannot be created. The file the document came from
  // must stay byte for byte the same.
  EXPECT_EQ(doc->SaveFile(Path("missing/keep.xml").c_str()), E_HANDLE);
  EXPECT_TRUE(Logged(L"CQVXml::SaveFile CreateFile FAILED FileName="));
  EXPECT_EQ(Bytes("keep.xml"), before);
}

TEST_F(FramedTest, SetCryptoAcceptsTheDocumentKeyTypesOnly) {
  struct Case {
    int cipher;
    const wchar_t* password;
    int key_type;
    HRESULT expected;
    const wchar_t* line;  // logged on failure
  } cases[] = {
      {qvlib::CRYPTO_CIPHER_BLOWFISH, nullptr, 4, E_INVALIDARG,
       L"CQVXml::SetCrypto(...) pszPassword=NULL"},
      {qvlib::CRYPTO_CIPHER_BLOWFISH, L"pw", 2, E_INVALIDARG, L"iKeyType Invalid"},
      {qvlib::CRYPTO_CIPHER_BLOWFISH, L"pw", 3, E_INVALIDARG, L"iKeyType Invalid"},
      {qvlib::CRYPTO_CIPHER_BLOWFISH, L"pw", 6, E_INVALIDARG, L"iKeyType Invalid"},
      {qvlib::CRYPTO_CIPHER_BLOWFISH, L"pw", 8, E_INVALIDARG, L"iKeyType Invalid"},
      {qvlib::CRYPTO_CIPHER_TEA, L"pw", 5, E_FAIL, L"CryptoCreate FAILED"},
      {qvlib::CRYPTO_CIPHER_BLOWFISH, L"pw", 1, E_FAIL, L"CryptoCreate FAILED"},
      {qvlib::CRYPTO_CIPHER_AES, L"pw", 5, E_FAIL, L"CryptoCreate FAILED"},
      {qvlib::CRYPTO_CIPHER_TEA, L"pw", 4, S_OK, nullptr},
      {qvlib::CRYPTO_CIPHER_BLOWFISH, L"", 4, S_OK, nullptr},
      {qvlib::CRYPTO_CIPHER_BLOWFISH, L"pw", 5, S_OK, nullptr},
      {qvlib::CRYPTO_CIPHER_BLOWFISH, L"pw", 7, S_OK, nullptr},
      {qvlib::CRYPTO_CIPHER_AES, L"pw", 4, S_OK, nullptr},
      {qvlib::CRYPTO_CIPHER_AES, L"pw", 7, S_OK, nullptr},
  };
  // Two checks follow one another. A null password and key types 2, 3, 6 and 8 are refused at
  // once; then the cipher has to accept the key, so type 5 works with Blowfish but fails for TEA
  // and AES in CryptoCreate. An empty password is allowed, unlike a null one.
  for (const Case& c : cases) {
    Doc doc = NewDoc();
    EXPECT_EQ(doc->SetCrypto(c.cipher, c.password, c.key_type), c.expected)
        << c.cipher << "/" << c.key_type;
    EXPECT_EQ(doc->m_cryptoSet, c.expected == S_OK ? TRUE : FALSE);
    if (c.line != nullptr) {
      EXPECT_TRUE(Logged(c.line)) << Utf8(c.line);
    }
  }
  // A failing call keeps the key of the last good one.
  Doc doc = NewDoc();
  ASSERT_EQ(doc->SetCrypto(qvlib::CRYPTO_CIPHER_BLOWFISH, L"pw", 4), S_OK);
  void* key = doc->m_key;
  // Type 5 passes the first check and fails only in CryptoCreate, so this covers a late failure.
  // The old key and password may be replaced only after the new key has been made.
  EXPECT_EQ(doc->SetCrypto(qvlib::CRYPTO_CIPHER_TEA, L"pw", 5), E_FAIL);
  EXPECT_EQ(doc->m_key, key);
  EXPECT_EQ(doc->m_password.str(), L"pw");
}

TEST(XmlKeyNameTest, TakesTheLastComponent) {
  EXPECT_EQ(qvlib::XmlKeyName(L"C:\\dir\\Name.XML"), L"Name.XML");
  // Trailing backslashes are skipped before the last component is taken; otherwise this path would
  // give an empty name. The case of the name is kept, as the first line shows.
  EXPECT_EQ(qvlib::XmlKeyName(L"C:\\dir\\name.xml\\\\"), L"name.xml");
  EXPECT_EQ(qvlib::XmlKeyName(L"plain.xml"), L"plain.xml");
  EXPECT_EQ(qvlib::XmlKeyName(L""), L"");
}

}  // namespace
}  // namespace zztest
