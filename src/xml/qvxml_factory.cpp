// The factories of documents: the module's own and the exported one.
#include <new>

#include <zarazod/qvlog.h>
#include <zarazod/qvxml.h>

#include "com/czarazodmodule.h"
#include "xml/qvmsxml.h"
#include "xml/qvxml.h"

namespace qvlib {

IQVXml* CreateXmlInterface(int type) {
  if (type == XML_IMPL_LIBXML2) return new (std::nothrow) CQVXml();
  if (type != XML_IMPL_MSXML) return nullptr;
  CQVMsXml* xml = new (std::nothrow) CQVMsXml();
  if (xml != nullptr && xml->m_doc == nullptr) {
    xml->Release();
    xml = nullptr;
  }
  return xml;
}

}  // namespace qvlib

ZARAZOD_EXTERN_C ZARAZOD_API qvlib::IQVXml* GetLibXmlInterface() {
  // A load that Windows would have refused hands out nothing.
  if (qvlib::ZarazodModule().m_bInitFailed) return nullptr;
  qvlib::CQVXml* xml = new (std::nothrow) qvlib::CQVXml();
  if (xml == nullptr) {
    qvlib::CQVLog::GetInstance()->LogError(
        L"CQVXml *xml=new CQVXml FAILED GetLibXmlInterface() return NULL");
  }
  return xml;
}
