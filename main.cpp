// orvik-desktop: the menu-bar companion. A status-bar icon, a hidden panel window showing the
// embedded page, the panel service behind the page's calls. Takes no arguments, reads no
// configuration.
#include "desktop.hpp"

int main() { return orvik::RunDesktop({}); }
