// A host registers the module in its private registry, creates the sink
// from what the registry says, plain and aggregated, and unregisters it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zztest {
namespace {

// Each call starts a new process, so the registry file in dir is what carries a registration from
// one call to the next. Tests must therefore pass the same dir throughout.
ProcessResult RunHost(const TempDir& dir, const std::vector<std::string>& args) {
  const std::string host =
      CopyExecutable(std::string(ZZ_HOSTS_DIR) + "/com_server_host", dir.path(), "ComHost");
  std::vector<std::string> argv = {host};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv,
                    {"ZARAZOD_REGISTRY=" + dir.File("registry.reg"), "TZ=UTC",
                     "ZARAZOD_CLOCK=virtual:2024-01-05T09:30:12"},
                    dir.path());
}

TEST(ComServerScenarioTest, RegisteredModuleServesItsSinkThroughTheRegistry) {
  TempDir dir;
  ProcessResult run = RunHost(dir, {"create"});
  // Without a registered path the host stops after this line and exits with 1, so only the output
  // is compared.
  EXPECT_EQ("registered no\n", run.out);

  run = RunHost(dir, {ZZ_MODULE_PATH, "register"});
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("DllRegisterServer 0x00000000\n", run.out);
  const std::string registry = ReadFileBytes(dir.File("registry.reg"));
  EXPECT_NE(std::string::npos, registry.find("ZARAZOD.QVFormatDataEvents2.1")) << registry;

  run = RunHost(dir, {"create"});
  ASSERT_EQ(0, run.exit_code) << run.err;
  // The order matters: the module must refuse to unload (1 is S_FALSE) while the sink lives, and
  // still after its release, because the aggregate remains. "outer 1" shows that the aggregate
  // left no extra reference on its controlling object.
  EXPECT_EQ(
      "registered yes\n"
      "DllGetClassObject 0x00000000\n"
      "CreateInstance 0x00000000\n"
      "CreateInstance aggregated 0x00000000\n"
      "GetIDsOfNames 0x00000000\n"
      "Update 512\n"
      "DllCanUnloadNow alive 0x00000001\n"
      "DllCanUnloadNow aggregate alive 0x00000001\n"
      "outer 1\n"
      "DllCanUnloadNow after 0x00000000\n",
      run.out);

  run = RunHost(dir, {ZZ_MODULE_PATH, "unregister"});
  ASSERT_EQ(0, run.exit_code) << run.err;
  EXPECT_EQ("DllUnregisterServer 0x00000000\n", run.out);
  const std::string after = ReadFileBytes(dir.File("registry.reg"));
  // Searches for fragments, so a leftover is caught in a key, a value name or data alike.
  for (const char* gone : {"QVFormatDataEvents2", "790586A4", "D04D2C48", "194DA2DC",
                           "ZARAZOD2.DLL"}) {
    EXPECT_EQ(std::string::npos, after.find(gone)) << gone << "\n" << after;
  }
  // Ends where the test began: the host again finds no server path.
  EXPECT_EQ("registered no\n", RunHost(dir, {"create"}).out);
}

}  // namespace
}  // namespace zztest
