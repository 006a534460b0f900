// The disc master and the recorders over emulated drives: the device list,
// binding a recorder, identity, tray and notification, and the errors of
// each call.
#include <imapi2.h>

#include <gtest/gtest.h>

#include "imapi2_fixture.h"

namespace zzimapi2 {
namespace {

using MasterTest = Imapi2Test;
using RecorderTest = Imapi2Test;

// The drives are installed as G, E and must be listed as E, G. The expected ids are computed from
// the descriptions alone, so they do not depend on the list under test.
TEST_F(MasterTest, ListsDrivesInLetterOrderWithStableIds) {
  optical::DriveDescription g = Dvd(L'G');
  g.vendor = L"ACME";
  Install({g, Dvd(L'E')});
  ComPtr<IDiscMaster2> master = Master();
  ASSERT_TRUE(master);
  LONG count = 0;
  ASSERT_EQ(master->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  BSTR first = nullptr;
  BSTR second = nullptr;
  ASSERT_EQ(master->get_Item(0, &first), S_OK);
  ASSERT_EQ(master->get_Item(1, &second), S_OK);
  EXPECT_EQ(Take(first), optical::DriveUniqueId(Dvd(L'E')));
  EXPECT_EQ(Take(second), optical::DriveUniqueId(g));

  // A value that is not null shows that a failing get_Item clears its result, since it would
  // otherwise stay 1.
  BSTR none = reinterpret_cast<BSTR>(1);
  // With two drives the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(master->get_Item(2, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(master->get_Item(-1, &none), E_INVALIDARG);
  EXPECT_EQ(master->get_Count(nullptr), E_POINTER);
  EXPECT_EQ(master->get_Item(0, nullptr), E_POINTER);

  VARIANT_BOOL supported = VARIANT_FALSE;
  EXPECT_EQ(master->get_IsSupportedEnvironment(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);

  // The enumerator sees the same ids, in the same order.
  ComPtr<IEnumVARIANT> ids;
  ASSERT_EQ(master->get__NewEnum(ids.GetAddressOf()), S_OK);
  VARIANT got[3];
  ULONG fetched = 0;
  // Three are asked for and two exist: the enumerator hands over both and says S_FALSE. The third
  // slot was never initialised, so only the first two are read and cleared.
  EXPECT_EQ(ids->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(std::wstring(got[1].bstrVal), optical::DriveUniqueId(g));
  VariantClear(&got[0]);
  VariantClear(&got[1]);
}

// The count starts at -1 and the flag at true, so both expected values must have been written by
// the calls.
TEST_F(MasterTest, AMachineWithoutDrivesIsEmptyAndUnsupported) {
  ComPtr<IDiscMaster2> master = Master();
  ASSERT_TRUE(master);
  LONG count = -1;
  EXPECT_EQ(master->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  VARIANT_BOOL supported = VARIANT_TRUE;
  EXPECT_EQ(master->get_IsSupportedEnvironment(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
}

// The drives file is read when the disc master is created, so a speed that is not a number shows
// up as a failed CoCreateInstance. No drive may remain, not even the one whose section was begun.
TEST_F(MasterTest, AMalformedDrivesFileFailsTheCreationAndLeavesNoDrives) {
  zztest::WriteFileBytes(dir_.File("drives.ini"), "[E]\nspeed = fast\n");
  setenv(optical::kDrivesEnvironmentVariable, dir_.File("drives.ini").c_str(),
         1);
  // Created by hand because Master() expects S_OK and would itself fail the test.
  ComPtr<IDiscMaster2> master;
  const HRESULT hr =
      CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_ALL,
                       IID_IDiscMaster2, master.GetVoidAddressOf());
  EXPECT_TRUE(FAILED(hr));
  EXPECT_FALSE(master);
  EXPECT_TRUE(optical::Machine::Get().Drives().empty());
}

// Each class must first be creatable through IDispatch. The object obtained that way then serves
// as the outer unknown for the aggregation attempt.
TEST_F(MasterTest, ClassesAreServedByCoCreateInstanceAndRefuseAggregation) {
  const CLSID* classes[] = {&CLSID_MsftDiscMaster2, &CLSID_MsftDiscRecorder2,
                            &CLSID_MsftDiscFormat2Data};
  for (const CLSID* clsid : classes) {
    ComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                               object.GetVoidAddressOf()),
              S_OK);
    ComPtr<IUnknown> outer;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, outer.GetVoidAddressOf()),
              S_OK);
    IUnknown* inner = nullptr;
    // Aggregation must ask for IID_IUnknown, so with that interface requested the refusal can only
    // be about the outer object.
    EXPECT_EQ(CoCreateInstance(*clsid, outer.Get(), CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
  }
}

// What a script does: names to DISPIDs, then Invoke.
TEST_F(MasterTest, ScriptsReachTheDeviceListAndRecordersByName) {
  optical::DriveDescription e = Dvd();
  e.vendor = L"ACME";
  Install({e});
  ComPtr<IDiscMaster2> master = Master();
  // Reads a property in the two steps of a late-bound caller. A name that cannot be resolved
  // returns its own error, so the result covers both lookup and call.
  auto get = [](IDispatch* object, const wchar_t* name, VARIANT* args,
                UINT count, VARIANT* result) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID dispid = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid);
    if (FAILED(hr)) return hr;
    DISPPARAMS params = {args, nullptr, count, 0};
    return object->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &params,
                          result, nullptr, nullptr);
  };
  VARIANT result;
  VariantInit(&result);
  // The name is given in lower case on purpose: lookup must ignore case, as scripts expect.
  ASSERT_EQ(get(master.Get(), L"count", nullptr, 0, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 1);
  VARIANT index;
  VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = 0;
  ASSERT_EQ(get(master.Get(), L"Item", &index, 1, &result), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::wstring(result.bstrVal), optical::DriveUniqueId(e));
  // Frees the string and leaves the VARIANT empty, ready for the next call.
  VariantClear(&result);
  // Only index 0 exists. The property's own E_INVALIDARG must come through Invoke unchanged, not
  // wrapped as a dispatch exception.
  index.lVal = 5;
  EXPECT_EQ(get(master.Get(), L"Item", &index, 1, &result), E_INVALIDARG);

  ComPtr<IDiscRecorder2> recorder = Recorder();
  ASSERT_EQ(get(recorder.Get(), L"VendorId", nullptr, 0, &result), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::wstring(result.bstrVal), L"ACME");
  VariantClear(&result);
}

// Gives the drive values that differ from each other, so a getter that returned the wrong field
// would be noticed.
TEST_F(RecorderTest, ReportsTheDrivesIdentityVolumeAndProfiles) {
  optical::DriveDescription e = Dvd();
  e.vendor = L"ACME";
  e.product = L"Writer 9000";
  e.revision = L"2.01";
  e.profiles = {0x09, 0x0A, 0x11, 0x1B};
  e.can_load = false;
  Install({e});
  ComPtr<IDiscRecorder2> recorder = Recorder();
  ASSERT_TRUE(recorder);
  BSTR text = nullptr;
  ASSERT_EQ(recorder->get_VendorId(&text), S_OK);
  EXPECT_EQ(Take(text), L"ACME");
  ASSERT_EQ(recorder->get_ProductId(&text), S_OK);
  EXPECT_EQ(Take(text), L"Writer 9000");
  ASSERT_EQ(recorder->get_ProductRevision(&text), S_OK);
  EXPECT_EQ(Take(text), L"2.01");
  ASSERT_EQ(recorder->get_ActiveDiscRecorder(&text), S_OK);
  EXPECT_EQ(Take(text), optical::DriveUniqueId(e));

  SAFEARRAY* array = nullptr;
  ASSERT_EQ(recorder->get_VolumePathNames(&array), S_OK);
  // Texts and Longs destroy the array they read, which lets one pointer serve all three calls.
  EXPECT_EQ(Texts(array), std::vector<std::wstring>({L"E:\\"}));
  ASSERT_EQ(recorder->get_SupportedProfiles(&array), S_OK);
  EXPECT_EQ(Longs(array), std::vector<LONG>({0x09, 0x0A, 0x11, 0x1B}));
  ASSERT_EQ(recorder->get_CurrentProfiles(&array), S_OK);
  // Supported profiles describe the drive and current ones the medium inside, so only one of the
  // four is listed: 0x11, for the medium that Dvd() loads.
  EXPECT_EQ(Longs(array), std::vector<LONG>({0x11}));

  // Starts as the opposite of the expected answer, so a call that wrote nothing would fail the
  // test.
  VARIANT_BOOL can_load = VARIANT_TRUE;
  ASSERT_EQ(recorder->get_DeviceCanLoadMedia(&can_load), S_OK);
  EXPECT_EQ(can_load, VARIANT_FALSE);
}

// A drive that never had a medium and one whose tray was opened must look the same to the caller:
// success with an empty list.
TEST_F(RecorderTest, CurrentProfilesAreEmptyWithoutAMediumOrWithTheTrayOpen) {
  optical::DriveDescription empty = Dvd(L'F');
  empty.medium = optical::kProfileNone;
  Install({Dvd(L'E'), empty});
  ComPtr<IDiscRecorder2> loaded = Recorder(0);
  ComPtr<IDiscRecorder2> unloaded = Recorder(1);
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(unloaded->get_CurrentProfiles(&array), S_OK);
  ASSERT_NE(array, nullptr);  // an empty list, not none
  EXPECT_TRUE(Longs(array).empty());

  // Opening the tray hides the medium but does not discard it, so closing the tray brings the
  // profile 0x11 back.
  ASSERT_EQ(loaded->EjectMedia(), S_OK);
  ASSERT_EQ(loaded->get_CurrentProfiles(&array), S_OK);
  EXPECT_TRUE(Longs(array).empty());
  ASSERT_EQ(loaded->CloseTray(), S_OK);
  ASSERT_EQ(loaded->get_CurrentProfiles(&array), S_OK);
  EXPECT_EQ(Longs(array), std::vector<LONG>({0x11}));
}

// Such a drive can still eject; only the way back is refused. The tray is then read from the drive
// itself, to show that the refused call did not close it.
TEST_F(RecorderTest, ADriveThatCannotLoadRefusesToCloseItsTray) {
  optical::DriveDescription slot = Dvd();
  slot.can_load = false;
  Install({slot});
  ComPtr<IDiscRecorder2> recorder = Recorder();
  ASSERT_EQ(recorder->EjectMedia(), S_OK);
  EXPECT_EQ(recorder->CloseTray(), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(optical::Machine::Get().Drives()[0]->tray_open());
}

TEST_F(RecorderTest, McnSwitchesTheDrivesNotification) {
  Install({Dvd()});
  ComPtr<IDiscRecorder2> recorder = Recorder();
  // The machine's own drive object, so the test sees the effect on the drive and not just what the
  // recorder returns.
  auto drive = optical::Machine::Get().Drives()[0];
  // Switching off and then on again means that calls which changed nothing would fail one of the
  // two checks, whatever the initial setting was.
  ASSERT_EQ(recorder->DisableMcn(), S_OK);
  EXPECT_FALSE(drive->mcn_enabled());
  ASSERT_EQ(recorder->EnableMcn(), S_OK);
  EXPECT_TRUE(drive->mcn_enabled());
}

// Tries a null id, an id no drive has, and the real id of a drive that fails to initialise. The
// third has its own error code, which tells a faulty device from a wrong id.
TEST_F(RecorderTest, InitializeRefusesUnknownIdsAndInvalidDevices) {
  optical::DriveDescription broken = Dvd(L'F');
  broken.init_fails = true;
  Install({Dvd(L'E'), broken});
  ComPtr<IDiscRecorder2> recorder;
  ASSERT_EQ(CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_ALL,
                             IID_IDiscRecorder2, recorder.GetVoidAddressOf()),
            S_OK);
  EXPECT_EQ(recorder->InitializeDiscRecorder(nullptr), E_INVALIDARG);
  BSTR unknown = SysAllocString(L"\\\\?\\nothing");
  EXPECT_EQ(recorder->InitializeDiscRecorder(unknown), E_INVALIDARG);
  SysFreeString(unknown);
  // Built from the description, without asking the disc master, and equal to the id the master
  // lists for F:.
  BSTR id = SysAllocString(optical::DriveUniqueId(broken).c_str());
  EXPECT_EQ(recorder->InitializeDiscRecorder(id),
            E_IMAPI_RECORDER_INVALID_RESPONSE_FROM_DEVICE);
  SysFreeString(id);

  // Still unbound: every drive call says so.
  BSTR text = nullptr;
  SAFEARRAY* array = nullptr;
  VARIANT_BOOL flag;
  // A failed initialisation must not leave the recorder half bound, so calls that need a drive
  // answer E_UNEXPECTED.
  EXPECT_EQ(recorder->get_VendorId(&text), E_UNEXPECTED);
  EXPECT_EQ(recorder->get_CurrentProfiles(&array), E_UNEXPECTED);
  EXPECT_EQ(recorder->get_DeviceCanLoadMedia(&flag), E_UNEXPECTED);
  EXPECT_EQ(recorder->EjectMedia(), E_UNEXPECTED);
  EXPECT_EQ(recorder->DisableMcn(), E_UNEXPECTED);
  // The result pointer is checked before the binding: this recorder is still unbound, yet the null
  // pointer decides the error.
  EXPECT_EQ(recorder->get_VendorId(nullptr), E_POINTER);
}

// Both recorders are bound to the same drive. The lock belongs to the recorder that took it, while
// its owner's name is visible through the other one.
TEST_F(RecorderTest, ExclusiveAccessKeepsOtherRecordersOffTheTray) {
  Install({Dvd()});
  ComPtr<IDiscRecorder2> owner = Recorder();
  ComPtr<IDiscRecorder2> other = Recorder();
  BSTR bad = SysAllocString(L"no/slashes");
  // The slash makes the name invalid. The refused call must leave the drive free, or the next
  // acquisition would fail.
  EXPECT_EQ(owner->AcquireExclusiveAccess(VARIANT_FALSE, bad),
            E_IMAPI_RECORDER_CLIENT_NAME_IS_NOT_VALID);
  SysFreeString(bad);
  BSTR name = SysAllocString(L"ZARAZOD");
  ASSERT_EQ(owner->AcquireExclusiveAccess(VARIANT_FALSE, name), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(other->get_ExclusiveAccessOwner(&text), S_OK);
  EXPECT_EQ(Take(text), L"ZARAZOD");
  EXPECT_EQ(other->EjectMedia(), E_IMAPI_RECORDER_LOCKED);
  // Using the owner's client name does not help: a second recorder is still locked out.
  EXPECT_EQ(other->AcquireExclusiveAccess(VARIANT_FALSE, name),
            E_IMAPI_RECORDER_LOCKED);
  // The lock does not bind its owner. This also opens the tray, so that CloseTray below has work
  // to do once the lock is released.
  EXPECT_EQ(owner->EjectMedia(), S_OK);
  ASSERT_EQ(owner->ReleaseExclusiveAccess(), S_OK);
  EXPECT_EQ(other->CloseTray(), S_OK);
  SysFreeString(name);
}

}  // namespace
}  // namespace zzimapi2
