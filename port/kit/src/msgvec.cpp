/*
 * Makes the error records that the image builder throws and finds the message text for their
 * codes. Raise builds a record through KitAllocMsgVec and throws the pointer, so whoever catches
 * it owns the record and releases it with KitFreeMsgVec. The text from KitGetMessageTemplate is a
 * format whose placeholders take the record's words in order.
 */
#include "kit/msgvec.h"

#include <new>

namespace {

struct Template {
  LONG code;
  const wchar_t* text;
};

// Each template reads the record's words as 32-bit unsigned numbers, in
// order; a size or sector count beyond 32 bits comes as two words, high
// half first.
constexpr Template kTemplates[] = {
    {KIT_E_INTERNAL, L"Internal error of the image builder (%u)"},
    {KIT_E_OUT_OF_MEMORY, L"Not enough memory to build the image"},
    {KIT_E_INVALID_SETTINGS, L"Invalid image settings (setting %u)"},
    {KIT_E_ABORTED, L"Image build aborted by the user"},
    {KIT_E_TARGET_OPEN, L"Cannot create the image file (system error %u)"},
    {KIT_E_TARGET_WRITE,
     L"Cannot write the image file (system error %u at sector %u)"},
    {KIT_E_SOURCE_READ,
     L"Cannot read a source file (system error %u at sector %u)"},
    {KIT_E_SOURCE_CHANGED,
     L"A source file changed or vanished while the image was written (sector %u)"},
    {KIT_E_FILE_TOO_LARGE,
     L"A source file is too large for ISO 9660 (size 0x%08x%08x bytes)"},
    {KIT_E_IMAGE_TOO_LARGE, L"The image exceeds what ISO 9660 can record"},
    {KIT_E_BOOT_IMAGE, L"Cannot read the boot image file (system error %u)"},
    {KIT_E_TARGET_EXISTS, L"The image file exists and was not replaced"},
    {KIT_E_UNSUPPORTED, L"Unsupported image option (option %u)"},
    {KIT_E_SYSTEM_ERROR, L"(system error %u)"},
};

constexpr const wchar_t kUnknownCode[] = L"Unknown image builder error";

}  // namespace

MSGVEC* KitAllocMsgVec(LONG code, int argCount, const DWORD* args,
                       LONG secondaryCode) {
  MSGVEC* record = new (std::nothrow) MSGVEC();
  if (record == nullptr) return nullptr;
  record->code = code;
  // A null array or a negative count gives a record without words, and a count above kMsgVecArgs
  // is cut to what the record can hold.
  if (args == nullptr || argCount < 0) argCount = 0;
  if (argCount > kMsgVecArgs) argCount = kMsgVecArgs;
  record->argCount = argCount;
  for (int i = 0; i < argCount; ++i) record->args[i] = args[i];
  record->secondaryCode = secondaryCode;
  record->furtherCount = 0;
  return record;
}

void KitFreeMsgVec(MSGVEC* record) { delete record; }

// The text is a static literal that the caller must not free. An unlisted code gets a general
// text, so the result is not null.
const wchar_t* KitGetMessageTemplate(LONG code) {
  for (const Template& t : kTemplates) {
    if (t.code == code) return t.text;
  }
  return kUnknownCode;
}

namespace kit {

void Raise(LONG code, int argCount, const DWORD* args, LONG secondaryCode) {
  MSGVEC* record = KitAllocMsgVec(code, argCount, args, secondaryCode);
  // Without memory for the record there is no pointer to throw, so handlers must expect
  // std::bad_alloc as well as MSGVEC*.
  if (record == nullptr) throw std::bad_alloc();
  throw record;
}

// Pointing at the parameter is enough, since the word is copied into the record before the throw.
void Raise(LONG code, DWORD arg0) { Raise(code, 1, &arg0, 0); }

void Raise(LONG code, DWORD arg0, DWORD arg1) {
  // The order must match the template: for KIT_E_TARGET_WRITE the system error comes first, then
  // the sector.
  const DWORD args[2] = {arg0, arg1};
  Raise(code, 2, args, 0);
}

}  // namespace kit
