// The thread's error object: filled through one face, read through the
// other, taken once, and each thread's own.
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <thread>

#include <winapi/com_ptr.h>

namespace {

using winapi::ComPtr;

// Exercises COM error objects and the per-thread slot that holds one. An object is filled through
// ICreateErrorInfo, queried for IErrorInfo and read back through it; the helpers do this for a
// description alone. The second test parks such objects with SetErrorInfo and takes them with
// GetErrorInfo, which empties the slot, so its steps depend on their order and on the slot being
// empty at the start.
ComPtr<IErrorInfo> Made(const wchar_t* description) {
  ComPtr<ICreateErrorInfo> made;
  EXPECT_EQ(S_OK, CreateErrorInfo(made.GetAddressOf()));
  made->SetDescription(const_cast<LPOLESTR>(description));
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(S_OK, made.As(IID_IErrorInfo, &info));
  return info;
}

// The BSTR belongs to the caller, so it is copied before SysFreeString; a null one becomes
// "(null)", which tells an unset description from an empty one.
std::wstring Description(IErrorInfo* info) {
  BSTR text = nullptr;
  EXPECT_EQ(S_OK, info->GetDescription(&text));
  std::wstring out = text != nullptr ? text : L"(null)";
  SysFreeString(text);
  return out;
}

TEST(ErrorInfo, WhatTheMakerSetsTheCallerReads) {
  ComPtr<ICreateErrorInfo> made;
  ASSERT_EQ(S_OK, CreateErrorInfo(made.GetAddressOf()));
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(S_OK, made.As(IID_IErrorInfo, &info));
  // Nothing set yet: null texts, no interface, no help.
  EXPECT_EQ(L"(null)", Description(info.Get()));
  // Starts as a real IID, so the GUID_NULL check shows that GetGUID wrote the value.
  GUID guid = IID_IDispatch;
  EXPECT_EQ(S_OK, info->GetGUID(&guid));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, guid));

  made->SetGUID(IID_IStream);
  made->SetSource(const_cast<LPOLESTR>(L"Maker.Class"));
  made->SetDescription(const_cast<LPOLESTR>(L"disk full: \"x\""));
  made->SetHelpContext(7);
  EXPECT_EQ(L"disk full: \"x\"", Description(info.Get()));
  BSTR source = nullptr;
  EXPECT_EQ(S_OK, info->GetSource(&source));
  EXPECT_STREQ(L"Maker.Class", source);
  SysFreeString(source);
  EXPECT_EQ(S_OK, info->GetGUID(&guid));
  EXPECT_TRUE(IsEqualGUID(IID_IStream, guid));
  DWORD context = 0;
  EXPECT_EQ(S_OK, info->GetHelpContext(&context));
  EXPECT_EQ(7u, context);
  // Both faces are one object.
  ComPtr<ICreateErrorInfo> back;
  EXPECT_EQ(S_OK, info.As(IID_ICreateErrorInfo, &back));
  EXPECT_EQ(made.Get(), back.Get());
}

TEST(ErrorInfo, IsTakenOnceAndBelongsToItsThread) {
  // A non-null start value shows that an empty slot also clears the out pointer.
  IErrorInfo* taken = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_EQ(S_FALSE, GetErrorInfo(0, &taken));
  EXPECT_EQ(nullptr, taken);

  ASSERT_EQ(S_OK, SetErrorInfo(0, Made(L"first").Get()));
  ASSERT_EQ(S_OK, SetErrorInfo(0, Made(L"second").Get()));  // replaces
  // Joined before the main thread looks again, so "second" surviving proves that neither the other
  // thread's read nor its set touched this slot.
  std::thread([] {
    IErrorInfo* other = nullptr;
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &other));
    SetErrorInfo(0, Made(L"other thread's").Get());  // dropped at its end
  }).join();

  ASSERT_EQ(S_OK, GetErrorInfo(0, &taken));
  EXPECT_EQ(L"second", Description(taken));
  // GetErrorInfo handed over the slot's reference, so it is released here.
  taken->Release();
  EXPECT_EQ(S_FALSE, GetErrorInfo(0, &taken));

  SetErrorInfo(0, Made(L"cleared").Get());
  EXPECT_EQ(S_OK, SetErrorInfo(0, nullptr));
  EXPECT_EQ(S_FALSE, GetErrorInfo(0, &taken));
  EXPECT_EQ(E_INVALIDARG, GetErrorInfo(1, &taken));
  EXPECT_EQ(E_INVALIDARG, GetErrorInfo(0, nullptr));
}

}  // namespace
