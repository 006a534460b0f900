// Resource numbers of the module, shared by its code and its resource script.
#ifndef ZARAZOD_SRC_COM_RESOURCE_H_
#define ZARAZOD_SRC_COM_RESOURCE_H_

#define IDS_PROJNAME 100
#define IDR_ZARAZOD 101
#define IDR_QVFORMATDATAEVENTS2 102
#define IDR_TYPELIB 1

#endif  // ZARAZOD_SRC_COM_RESOURCE_H_
