#pragma once
// The backend's records as the core holds them: opaque, each destroyed by its backend. The calls
// themselves are in native.hpp, which no public header includes.
#include <memory>

namespace orvik::shell::native {

struct App;
struct Window;
struct Tray;
struct Menu;
struct Activity;

// Each backend defines destroy() for each of its records. Whatever the system reports while one
// goes is dropped by the core; a backend detaches its own observers first all the same.
void destroy(App*);
void destroy(Window*);
void destroy(Tray*);
void destroy(Menu*);
void destroy(Activity*);
struct Destroy {
  template <class T>
  void operator()(T* p) const {
    destroy(p);
  }
};
template <class T>
using Ptr = std::unique_ptr<T, Destroy>;

}  // namespace orvik::shell::native
