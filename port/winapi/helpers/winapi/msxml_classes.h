// The DOM document class port/winapi serves (msxml2.h), as the creator
// for the built-in class table (winapi/com_classes.h): CoCreateInstance of
// CLSID_DOMDocument reaches it. It cannot be aggregated.
//
// A document answers IUnknown, IDispatch (with no members described),
// IXMLDOMNode, IXMLDOMDocument and IXMLDOMDocument2, and starts empty.
// It and its nodes are used by one thread at a time.
#ifndef ZARAZOD_PORT_WINAPI_MSXML_CLASSES_H_
#define ZARAZOD_PORT_WINAPI_MSXML_CLASSES_H_

#include <unknwn.h>

namespace winapi {

HRESULT CreateDomDocument(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_MSXML_CLASSES_H_
