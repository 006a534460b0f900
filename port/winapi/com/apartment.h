// The calling thread's apartment, as the runtime's other parts see it.
#ifndef ZARAZOD_PORT_WINAPI_COM_APARTMENT_H_
#define ZARAZOD_PORT_WINAPI_COM_APARTMENT_H_

namespace winapi {
namespace com_internal {

// Whether the calling thread has entered an apartment and not left it.
bool ThreadInApartment();

}  // namespace com_internal
}  // namespace winapi

#endif  // ZARAZOD_PORT_WINAPI_COM_APARTMENT_H_
