/*
 * Exercises what documents share with the rest of the process. The first test installs a counting
 * libxml2 error handler and expects it to stay silent during document calls, yet to fire for a
 * direct libxml2 parse. The second keeps one document open while four threads create, query and
 * release others, then reads from the kept one.
 */
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "xml_fixture.h"

namespace zztest {
namespace {

std::atomic<int> g_host_reports{0};
void CountReport(void* /*context*/, const char* /*format*/, ...) { ++g_host_reports; }

TEST_F(XmlTest, LibraryDiagnosticsStayOutOfTheHostsHandler) {
  xmlSetGenericErrorFunc(nullptr, CountReport);
  Doc doc = NewDoc();
  EXPECT_EQ(doc->LoadFromText(L"<a><b></a>"), E_INVALIDARG);
  Doc good = Parse(L"<a/>");
  qvlib::IQVXmlNode* node = nullptr;
  EXPECT_EQ(good->GetNode(L"a[", &node), E_FAIL);
  EXPECT_EQ(g_host_reports.load(), 0);
  // The host's handler is back in place for the host's own parsing.
  xmlDocPtr own = xmlReadMemory("<x>", 3, nullptr, nullptr, 0);
  EXPECT_EQ(own, nullptr);
  EXPECT_GT(g_host_reports.load(), 0);
  // Passing null puts libxml2's default handler back, so later tests do not report into this
  // counter.
  xmlSetGenericErrorFunc(nullptr, nullptr);
}

TEST_F(XmlTest, ClosingOneDocumentLeavesTheOthersWorking) {
  Doc kept = Parse(L"<keep><item n=\"1\"/></keep>");
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 200; ++i) {
        qvlib::IQVXml* doc = GetLibXmlInterface();
        // Each text is unique: thread 3 at pass 7 writes 3007, so a value leaking between threads
        // shows up as a mismatch.
        const std::wstring text =
            L"<r><v>" + std::to_wstring(t * 1000 + i) + L"</v></r>";
        qvlib::IQVXmlNode* node = nullptr;
        if (doc->LoadFromText(text.c_str()) != S_OK ||
            doc->GetNode(L"r/v", &node) != S_OK) {
          ++failures;
        } else {
          if (Take(node->GetText()) != std::to_wstring(t * 1000 + i)) ++failures;
          node->Release();
        }
        doc->Release();
      }
    });
  }
  // Joining first matters because the threads hold a reference to the local failure counter.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  Node item = Find(kept.get(), L"keep/item");
  qvlib::IQVXmlAttribute* n = nullptr;
  ASSERT_EQ(item->GetAttribute(L"n", &n), S_OK);
  EXPECT_EQ(n->GetLongValue(), 1);
  n->Release();
}

}  // namespace
}  // namespace zztest
