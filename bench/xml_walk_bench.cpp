// Walking every element and attribute of a document: through the
// IQVXmlNode and IQVXmlAttribute objects against the same walk over the
// library's tree, on one document, in this run, at two sizes. Every child
// object resolves its element again, so the interface costs more per node;
// what matters is that the cost per node stays the same as the document
// grows. Prints "ratio ..." lines (elements per second of the interface
// walk / of the plain walk) for bench/run_all.sh.
#include <benchmark/benchmark.h>

#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <zarazod/qvxml.h>

#include "xml/qvxml.h"

namespace {

using qvlib::IQVXmlAttribute;
using qvlib::IQVXmlNode;

// A settings-like document, wide at the top: `items` entries of three
// attributes, a text and two nested elements each (about 150 bytes).
std::wstring MakeDocument(size_t bytes) {
  std::wstring text = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<catalog>\n";
  text.reserve(bytes + 256);
  for (size_t i = 0; text.size() < bytes; ++i) {
    const std::wstring n = std::to_wstring(i);
    text += L"  <entry id=\"" + n + L"\" name=\"entry " + n +
            L"\" kind=\"k" + std::to_wstring(i % 7) + L"\">\n    <title>Title " +
            n + L"</title>\n    <size unit=\"KB\">" + std::to_wstring(i * 13 % 997) +
            L"</size>\n  </entry>\n";
  }
  text += L"</catalog>\n";
  return text;
}

struct Tally {
  size_t elements = 0;
  size_t characters = 0;
};

void Add(Tally* tally, BSTR text) {
  if (text != nullptr) tally->characters += SysStringLen(text);
  SysFreeString(text);
}

void WalkNode(IQVXmlNode* node, Tally* tally) {
  ++tally->elements;
  Add(tally, node->GetName());
  IQVXmlAttribute* attribute = nullptr;
  for (HRESULT hr = node->GetFirstAttribute(&attribute); hr == S_OK;
       hr = node->GetNextAttribute(&attribute)) {
    Add(tally, attribute->GetName());
    Add(tally, attribute->GetStringValue());
    attribute->Release();
  }
  IQVXmlNode* child = nullptr;
  for (HRESULT hr = node->GetFirstChild(&child); hr == S_OK;
       hr = node->GetNextChild(&child)) {
    WalkNode(child, tally);
    child->Release();
  }
}

void WalkTree(xmlNodePtr node, Tally* tally) {
  ++tally->elements;
  tally->characters += std::strlen(reinterpret_cast<const char*>(node->name));
  for (xmlAttrPtr attribute = node->properties; attribute != nullptr;
       attribute = attribute->next) {
    tally->characters +=
        std::strlen(reinterpret_cast<const char*>(attribute->name));
    xmlChar* value = xmlGetProp(node, attribute->name);
    if (value != nullptr) {
      tally->characters += std::strlen(reinterpret_cast<const char*>(value));
    }
    xmlFree(value);
  }
  for (xmlNodePtr child = node->children; child != nullptr;
       child = child->next) {
    if (child->type == XML_ELEMENT_NODE) WalkTree(child, tally);
  }
}

// One parsed document per size, kept for the whole run.
qvlib::CQVXml* Document(size_t megabytes) {
  static std::map<size_t, qvlib::CQVXml*> documents;
  qvlib::CQVXml*& doc = documents[megabytes];
  if (doc == nullptr) {
    doc = new qvlib::CQVXml();
    if (doc->LoadFromText(MakeDocument(megabytes << 20).c_str()) != S_OK) {
      std::fprintf(stderr, "xml_walk_bench: the document did not parse\n");
    }
  }
  return doc;
}

void BM_NodeWalk(benchmark::State& state) {
  qvlib::CQVXml* doc = Document(static_cast<size_t>(state.range(0)));
  Tally tally;
  for (auto _ : state) {
    tally = Tally();
    IQVXmlNode* root = nullptr;
    if (doc->GetRootNode(&root) != S_OK) {
      state.SkipWithError("no root");
      return;
    }
    WalkNode(root, &tally);
    root->Release();
    benchmark::DoNotOptimize(tally.characters);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * tally.elements));
  state.counters["elements"] = static_cast<double>(tally.elements);
}

void BM_TreeWalk(benchmark::State& state) {
  qvlib::CQVXml* doc = Document(static_cast<size_t>(state.range(0)));
  Tally tally;
  for (auto _ : state) {
    tally = Tally();
    WalkTree(xmlDocGetRootElement(doc->m_doc), &tally);
    benchmark::DoNotOptimize(tally.characters);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * tally.elements));
  state.counters["elements"] = static_cast<double>(tally.elements);
}

BENCHMARK(BM_TreeWalk)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeWalk)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);

// Keeps the console output and notes each benchmark's elements per second.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end() && !run.error_occurred) {
        rates_[run.benchmark_name()] = it->second.value;
      }
    }
  }
  double Rate(const std::string& name) const {
    auto it = rates_.find(name);
    return it == rates_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> rates_;
};

void PrintRatio(const char* what, double rate, double peer) {
  if (rate <= 0 || peer <= 0) {
    std::printf("ratio %s: not measured\n", what);
    return;
  }
  std::printf("ratio %s: %.3f (%.0f vs %.0f elements/s, %.1fx the time)\n",
              what, rate / peer, rate, peer, peer / rate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintRatio("xml walk IQVXmlNode / libxml2 tree, 2 MB",
             reporter.Rate("BM_NodeWalk/2"), reporter.Rate("BM_TreeWalk/2"));
  PrintRatio("xml walk IQVXmlNode / libxml2 tree, 20 MB",
             reporter.Rate("BM_NodeWalk/20"), reporter.Rate("BM_TreeWalk/20"));
  return 0;
}
