// Forced ahead of every source of the window layer and of everything that
// links it: the toolkit target of the lower layers compiles with the GUI half
// of the toolkit switched off, which windows cannot do without.
#pragma once
#if defined(wxUSE_GUI) && !wxUSE_GUI
#undef wxUSE_GUI
#endif
