/*
 * Declares the message numbers, style bits, command codes and indexes that the window layer shares
 * with its callers, as inline constexpr values, so every file that includes the header sees the
 * same numbers. Most groups are either flag bits, which are ORed together and tested with &, or
 * enumerated codes and fields, which are compared with == after masking. Several groups mix both
 * kinds, and some numbers are reused between groups. The comments below mark where a bare bit test
 * would misread a value.
 */
#pragma once
// The message numbers, flags and styles of the window-system layer, under the
// names and with the values of the platform the program was first written
// for, so that code written against those names reads the same here.

#include <cstdint>

namespace wsl {

using u32 = std::uint32_t;

// The dialog window class.
inline constexpr const char* WC_DIALOG = "#32770";

// Window messages.
inline constexpr u32 WM_NULL = 0x0000;
inline constexpr u32 WM_CREATE = 0x0001;
inline constexpr u32 WM_DESTROY = 0x0002;
inline constexpr u32 WM_MOVE = 0x0003;
inline constexpr u32 WM_SIZE = 0x0005;
inline constexpr u32 WM_ACTIVATE = 0x0006;
inline constexpr u32 WM_SETFOCUS = 0x0007;
inline constexpr u32 WM_KILLFOCUS = 0x0008;
inline constexpr u32 WM_ENABLE = 0x000A;
inline constexpr u32 WM_SETREDRAW = 0x000B;
inline constexpr u32 WM_SETTEXT = 0x000C;
inline constexpr u32 WM_GETTEXT = 0x000D;
inline constexpr u32 WM_GETTEXTLENGTH = 0x000E;
inline constexpr u32 WM_PAINT = 0x000F;
inline constexpr u32 WM_CLOSE = 0x0010;
inline constexpr u32 WM_QUERYENDSESSION = 0x0011;
inline constexpr u32 WM_QUIT = 0x0012;
inline constexpr u32 WM_ERASEBKGND = 0x0014;
inline constexpr u32 WM_ENDSESSION = 0x0016;
inline constexpr u32 WM_SHOWWINDOW = 0x0018;
// A single control-colour message, numbered apart from the per-kind WM_CTLCOLOR* messages at
// 0x0132 and up; a handler that wants both must check this value as well as that range.
inline constexpr u32 WM_CTLCOLOR = 0x0019;
inline constexpr u32 WM_ACTIVATEAPP = 0x001C;
inline constexpr u32 WM_SETCURSOR = 0x0020;
inline constexpr u32 WM_MOUSEACTIVATE = 0x0021;
inline constexpr u32 WM_GETMINMAXINFO = 0x0024;
inline constexpr u32 WM_DRAWITEM = 0x002B;
inline constexpr u32 WM_MEASUREITEM = 0x002C;
inline constexpr u32 WM_SETFONT = 0x0030;
inline constexpr u32 WM_GETFONT = 0x0031;
inline constexpr u32 WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr u32 WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr u32 WM_NOTIFY = 0x004E;
inline constexpr u32 WM_CONTEXTMENU = 0x007B;
inline constexpr u32 WM_GETICON = 0x007F;
inline constexpr u32 WM_SETICON = 0x0080;
inline constexpr u32 WM_NCCREATE = 0x0081;
inline constexpr u32 WM_NCDESTROY = 0x0082;
inline constexpr u32 WM_NCCALCSIZE = 0x0083;
inline constexpr u32 WM_NCHITTEST = 0x0084;
inline constexpr u32 WM_NCPAINT = 0x0085;
inline constexpr u32 WM_NCACTIVATE = 0x0086;
inline constexpr u32 WM_GETDLGCODE = 0x0087;
// Each non-client mouse message here is its client counterpart minus 0x160: 0x00A1 + 0x160 =
// 0x0201 = WM_LBUTTONDOWN, and 0x00A0 + 0x160 = 0x0200 = WM_MOUSEMOVE.
inline constexpr u32 WM_NCMOUSEMOVE = 0x00A0;
inline constexpr u32 WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr u32 WM_NCLBUTTONUP = 0x00A2;
inline constexpr u32 WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr u32 WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr u32 WM_NCRBUTTONUP = 0x00A5;
inline constexpr u32 WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr u32 WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr u32 WM_NCMBUTTONUP = 0x00A8;
inline constexpr u32 WM_KEYDOWN = 0x0100;
inline constexpr u32 WM_KEYUP = 0x0101;
inline constexpr u32 WM_CHAR = 0x0102;
// The sys key messages are the plain ones plus 4: 0x0100 becomes 0x0104, 0x0101 becomes 0x0105 and
// 0x0102 becomes 0x0106.
inline constexpr u32 WM_SYSKEYDOWN = 0x0104;
inline constexpr u32 WM_SYSKEYUP = 0x0105;
inline constexpr u32 WM_SYSCHAR = 0x0106;
inline constexpr u32 WM_INITDIALOG = 0x0110;
inline constexpr u32 WM_COMMAND = 0x0111;
inline constexpr u32 WM_SYSCOMMAND = 0x0112;
inline constexpr u32 WM_TIMER = 0x0113;
inline constexpr u32 WM_HSCROLL = 0x0114;
inline constexpr u32 WM_VSCROLL = 0x0115;
inline constexpr u32 WM_INITMENUPOPUP = 0x0117;
inline constexpr u32 WM_MENUSELECT = 0x011F;
// The seven per-kind colour messages are consecutive, so msg - WM_CTLCOLORMSGBOX runs from 0 to 6;
// for example WM_CTLCOLORSTATIC gives 0x0138 - 0x0132 = 6.
inline constexpr u32 WM_CTLCOLORMSGBOX = 0x0132;
inline constexpr u32 WM_CTLCOLOREDIT = 0x0133;
inline constexpr u32 WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr u32 WM_CTLCOLORBTN = 0x0135;
inline constexpr u32 WM_CTLCOLORDLG = 0x0136;
inline constexpr u32 WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr u32 WM_CTLCOLORSTATIC = 0x0138;
inline constexpr u32 WM_MOUSEMOVE = 0x0200;
// Button messages come in runs of three (down, up, double click) for left, right and middle. With
// d = msg - WM_LBUTTONDOWN, d / 3 is the button and d % 3 the action: WM_RBUTTONUP 0x0205 gives d
// = 4, so button 1 and action 1.
inline constexpr u32 WM_LBUTTONDOWN = 0x0201;
inline constexpr u32 WM_LBUTTONUP = 0x0202;
inline constexpr u32 WM_LBUTTONDBLCLK = 0x0203;
inline constexpr u32 WM_RBUTTONDOWN = 0x0204;
inline constexpr u32 WM_RBUTTONUP = 0x0205;
inline constexpr u32 WM_RBUTTONDBLCLK = 0x0206;
inline constexpr u32 WM_MBUTTONDOWN = 0x0207;
inline constexpr u32 WM_MBUTTONUP = 0x0208;
inline constexpr u32 WM_MBUTTONDBLCLK = 0x0209;
inline constexpr u32 WM_MOUSEWHEEL = 0x020A;
inline constexpr u32 WM_MOUSEHWHEEL = 0x020E;
// These are inclusive bounds: WM_MOUSEFIRST <= msg && msg <= WM_MOUSELAST covers every client
// mouse message here, including both wheels, and leaves out the non-client ones at 0x00A0..0x00A8.
inline constexpr u32 WM_MOUSEFIRST = 0x0200;
inline constexpr u32 WM_MOUSELAST = 0x020E;
inline constexpr u32 WM_KEYFIRST = 0x0100;
inline constexpr u32 WM_KEYLAST = 0x0109;
inline constexpr u32 WM_PARENTNOTIFY = 0x0210;
inline constexpr u32 WM_CAPTURECHANGED = 0x0215;
inline constexpr u32 WM_MOVING = 0x0216;
inline constexpr u32 WM_EXITSIZEMOVE = 0x0232;
// Numbered one below WM_EXITSIZEMOVE although declared after it; declaration order carries no
// meaning in this file.
inline constexpr u32 WM_ENTERSIZEMOVE = 0x0231;
// Non-client and client hover and leave messages interleave: 0x02A0 and 0x02A2 are non-client,
// 0x02A1 and 0x02A3 are client.
inline constexpr u32 WM_NCMOUSEHOVER = 0x02A0;
inline constexpr u32 WM_NCMOUSELEAVE = 0x02A2;
inline constexpr u32 WM_MOUSEHOVER = 0x02A1;
inline constexpr u32 WM_MOUSELEAVE = 0x02A3;
inline constexpr u32 WM_CUT = 0x0300;
inline constexpr u32 WM_COPY = 0x0301;
inline constexpr u32 WM_PASTE = 0x0302;
inline constexpr u32 WM_CLEAR = 0x0303;
// Messages private to a window class are numbered from here; WM_APP starts the range an
// application uses for its own.
inline constexpr u32 WM_USER = 0x0400;
inline constexpr u32 WM_APP = 0x8000;

// WM_SYSCOMMAND commands (the low four bits are the platform's own).
inline constexpr u32 SC_SIZE = 0xF000;
// Mask wParam before comparing: 0xF012 & SC_COMMAND_MASK = 0xF010 = SC_MOVE.
inline constexpr u32 SC_MOVE = 0xF010;
inline constexpr u32 SC_MINIMIZE = 0xF020;
inline constexpr u32 SC_MAXIMIZE = 0xF030;
inline constexpr u32 SC_CLOSE = 0xF060;
inline constexpr u32 SC_KEYMENU = 0xF100;
inline constexpr u32 SC_RESTORE = 0xF120;
inline constexpr u32 SC_COMMAND_MASK = 0xFFF0;

// Message box types, icons, default buttons and options.
inline constexpr u32 MB_OK = 0x0;
// Box types are a 4-bit field, not bits: MB_YESNOCANCEL 0x3 holds the bits of MB_OKCANCEL and
// MB_ABORTRETRYIGNORE, so compare (type & MB_TYPEMASK) with ==.
inline constexpr u32 MB_OKCANCEL = 0x1;
inline constexpr u32 MB_ABORTRETRYIGNORE = 0x2;
inline constexpr u32 MB_YESNOCANCEL = 0x3;
inline constexpr u32 MB_YESNO = 0x4;
inline constexpr u32 MB_RETRYCANCEL = 0x5;
inline constexpr u32 MB_CANCELTRYCONTINUE = 0x6;
inline constexpr u32 MB_ICONHAND = 0x10;
inline constexpr u32 MB_ICONERROR = MB_ICONHAND;
inline constexpr u32 MB_ICONSTOP = MB_ICONHAND;
inline constexpr u32 MB_ICONQUESTION = 0x20;
// 0x30 holds the bits of MB_ICONHAND and MB_ICONQUESTION, so icons are also compared after masking
// with MB_ICONMASK.
inline constexpr u32 MB_ICONEXCLAMATION = 0x30;
inline constexpr u32 MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr u32 MB_ICONASTERISK = 0x40;
inline constexpr u32 MB_ICONINFORMATION = MB_ICONASTERISK;
// (type & MB_DEFMASK) >> 8 gives the zero-based default button: MB_YESNO | MB_ICONQUESTION |
// MB_DEFBUTTON2 is 0x124, whose field 0x100 means button 1, the second. MB_OK, MB_DEFBUTTON1 and
// MB_APPLMODAL are 0, so a & test never finds them.
inline constexpr u32 MB_DEFBUTTON1 = 0x000;
inline constexpr u32 MB_DEFBUTTON2 = 0x100;
inline constexpr u32 MB_DEFBUTTON3 = 0x200;
inline constexpr u32 MB_DEFBUTTON4 = 0x300;
inline constexpr u32 MB_APPLMODAL = 0x0000;
inline constexpr u32 MB_SYSTEMMODAL = 0x1000;
inline constexpr u32 MB_TASKMODAL = 0x2000;
inline constexpr u32 MB_HELP = 0x4000;
inline constexpr u32 MB_SETFOREGROUND = 0x10000;
inline constexpr u32 MB_TOPMOST = 0x40000;
inline constexpr u32 MB_TYPEMASK = 0xF;
inline constexpr u32 MB_ICONMASK = 0xF0;
inline constexpr u32 MB_DEFMASK = 0xF00;

// Dialog and message box answers.
inline constexpr int IDOK = 1;
// Answers are plain numbers from 1 to 11, compared with ==; none of them is 0.
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// show_window commands.
inline constexpr int SW_HIDE = 0;
// SW_NORMAL and SW_SHOWNORMAL share 1, and SW_MAXIMIZE and SW_SHOWMAXIMIZED share 3, so a switch
// may list only one name of each pair; duplicate case labels do not compile.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// Window styles.
inline constexpr u32 WS_OVERLAPPED = 0x00000000;
// These are bits of the GWL_STYLE word. The same numbers mean other things in the extended word
// (0x08000000 is WS_DISABLED here and WS_EX_NOACTIVATE there), so the two words must not be mixed.
inline constexpr u32 WS_POPUP = 0x80000000;
inline constexpr u32 WS_CHILD = 0x40000000;
inline constexpr u32 WS_MINIMIZE = 0x20000000;
inline constexpr u32 WS_VISIBLE = 0x10000000;
inline constexpr u32 WS_DISABLED = 0x08000000;
inline constexpr u32 WS_CLIPSIBLINGS = 0x04000000;
inline constexpr u32 WS_CLIPCHILDREN = 0x02000000;
inline constexpr u32 WS_MAXIMIZE = 0x01000000;
// WS_CAPTION is two bits, WS_BORDER | WS_DLGFRAME; (style & WS_CAPTION) == WS_CAPTION asks for
// both, while a bare & is also true for a border alone.
inline constexpr u32 WS_CAPTION = 0x00C00000;
inline constexpr u32 WS_BORDER = 0x00800000;
inline constexpr u32 WS_DLGFRAME = 0x00400000;
inline constexpr u32 WS_VSCROLL = 0x00200000;
inline constexpr u32 WS_HSCROLL = 0x00100000;
inline constexpr u32 WS_SYSMENU = 0x00080000;
inline constexpr u32 WS_THICKFRAME = 0x00040000;
// WS_GROUP shares 0x00020000 with WS_MINIMIZEBOX, and WS_TABSTOP shares 0x00010000 with
// WS_MAXIMIZEBOX; a bit test alone cannot tell which name was meant.
inline constexpr u32 WS_GROUP = 0x00020000;
inline constexpr u32 WS_TABSTOP = 0x00010000;
inline constexpr u32 WS_MINIMIZEBOX = 0x00020000;
inline constexpr u32 WS_MAXIMIZEBOX = 0x00010000;
// WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX: 0x00C00000 +
// 0x00080000 + 0x00040000 + 0x00020000 + 0x00010000 = 0x00CF0000.
inline constexpr u32 WS_OVERLAPPEDWINDOW = 0x00CF0000;

// Extended window styles.
inline constexpr u32 WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr u32 WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr u32 WS_EX_TOPMOST = 0x00000008;
inline constexpr u32 WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr u32 WS_EX_TRANSPARENT = 0x00000020;
inline constexpr u32 WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr u32 WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr u32 WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr u32 WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr u32 WS_EX_STATICEDGE = 0x00020000;
inline constexpr u32 WS_EX_APPWINDOW = 0x00040000;
// Shares 0x00080000 with WS_SYSMENU; only the word it is read from decides which is meant.
inline constexpr u32 WS_EX_LAYERED = 0x00080000;
inline constexpr u32 WS_EX_NOACTIVATE = 0x08000000;
// A plain style set in GWL_STYLE, as WS_TILEDWINDOW below is: WS_POPUP | WS_BORDER | WS_SYSMENU =
// 0x80000000 | 0x00800000 | 0x00080000 = 0x80880000.
inline constexpr u32 WS_POPUPWINDOW = 0x80880000;
inline constexpr u32 WS_TILEDWINDOW = WS_OVERLAPPEDWINDOW;

// Dialog styles.
inline constexpr u32 DS_SETFONT = 0x40;
// Dialog styles share the style word with window styles and sit below its lowest WS_ bit,
// 0x00010000.
inline constexpr u32 DS_MODALFRAME = 0x80;
inline constexpr u32 DS_CENTER = 0x800;

// get_window_long / set_window_long indexes.
inline constexpr int GWLP_WNDPROC = -4;
// All the indexes are negative and distinct, compared by value.
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

// set_window_pos flags.
inline constexpr u32 SWP_NOSIZE = 0x0001;
// Flags are ORed together: SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER = 0x0007 keeps position, size
// and order, so only flags such as SWP_FRAMECHANGED or SWP_SHOWWINDOW take effect.
inline constexpr u32 SWP_NOMOVE = 0x0002;
inline constexpr u32 SWP_NOZORDER = 0x0004;
inline constexpr u32 SWP_NOREDRAW = 0x0008;
inline constexpr u32 SWP_NOACTIVATE = 0x0010;
inline constexpr u32 SWP_FRAMECHANGED = 0x0020;
inline constexpr u32 SWP_SHOWWINDOW = 0x0040;
inline constexpr u32 SWP_HIDEWINDOW = 0x0080;
inline constexpr u32 SWP_NOCOPYBITS = 0x0100;
inline constexpr u32 SWP_NOOWNERZORDER = 0x0200;
inline constexpr u32 SWP_NOSENDCHANGING = 0x0400;
// Set by set_window_pos in WM_WINDOWPOSCHANGED when the client area kept its
// size or position (the default procedure then sends no WM_SIZE or WM_MOVE).
inline constexpr u32 SWP_NOCLIENTSIZE = 0x0800;
inline constexpr u32 SWP_NOCLIENTMOVE = 0x1000;

// set_window_pos z-order markers (window handles are never these values).
inline constexpr std::uint32_t HWND_TOP = 0;
// HWND_TOPMOST and HWND_NOTOPMOST are the 32-bit patterns of -1 and -2, so passing those signed
// numbers yields the same markers after conversion to std::uint32_t.
inline constexpr std::uint32_t HWND_BOTTOM = 1;
inline constexpr std::uint32_t HWND_TOPMOST = 0xFFFFFFFF;
inline constexpr std::uint32_t HWND_NOTOPMOST = 0xFFFFFFFE;

// get_system_metrics indexes.
inline constexpr int SM_CXSCREEN = 0;
// Indexes are values compared with ==; they are not declared in numeric order (SM_CXSIZE 30
// follows SM_CYFRAME 33).
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CYSMCAPTION = 51;
inline constexpr int SM_CXSMSIZE = 52;
inline constexpr int SM_CYSMSIZE = 53;

// track_mouse_event requests.
inline constexpr u32 TME_HOVER = 0x00000001;
// Requests are bits: TME_LEAVE | TME_NONCLIENT is 0x12, and adding the top bit TME_CANCEL turns
// the request into a cancel.
inline constexpr u32 TME_LEAVE = 0x00000002;
inline constexpr u32 TME_NONCLIENT = 0x00000010;
inline constexpr u32 TME_CANCEL = 0x80000000;

// Wheel steps: one notch is WHEEL_DELTA in the high word of wParam.
inline constexpr int WHEEL_DELTA = 120;

// draw_text formats.
inline constexpr u32 DT_TOP = 0x00000000;
// DT_TOP and DT_LEFT are 0. They hold when none of DT_VCENTER, DT_BOTTOM, DT_CENTER or DT_RIGHT is
// set, and flags & DT_LEFT is always false.
inline constexpr u32 DT_LEFT = 0x00000000;
inline constexpr u32 DT_CENTER = 0x00000001;
inline constexpr u32 DT_RIGHT = 0x00000002;
inline constexpr u32 DT_VCENTER = 0x00000004;
inline constexpr u32 DT_BOTTOM = 0x00000008;
inline constexpr u32 DT_WORDBREAK = 0x00000010;
inline constexpr u32 DT_SINGLELINE = 0x00000020;
inline constexpr u32 DT_EXPANDTABS = 0x00000040;
inline constexpr u32 DT_NOCLIP = 0x00000100;
inline constexpr u32 DT_CALCRECT = 0x00000400;
inline constexpr u32 DT_NOPREFIX = 0x00000800;
inline constexpr u32 DT_EDITCONTROL = 0x00002000;
// The ellipsis values are swapped relative to the static styles: SS_ENDELLIPSIS is 0x4000 and
// SS_PATHELLIPSIS is 0x8000. A static's style bits must therefore be translated, not copied, into
// draw_text flags.
inline constexpr u32 DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr u32 DT_END_ELLIPSIS = 0x00008000;
inline constexpr u32 DT_WORD_ELLIPSIS = 0x00040000;
inline constexpr u32 DT_HIDEPREFIX = 0x00100000;

// Background modes of text output.
inline constexpr int TRANSPARENT = 1;
// Modes are values, not bits, and are compared with ==.
inline constexpr int OPAQUE = 2;

// Stretching modes: HALFTONE filters (averages), COLORONCOLOR picks pixels.
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// System colours (get_sys_color).
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
// Indexes are values, not declared in numeric order; COLOR_3DFACE is only a second name for index
// 15.
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;

// redraw_window flags.
inline constexpr u32 RDW_INVALIDATE = 0x0001;
// Each flag is a single bit; declaration order differs from numeric order (RDW_UPDATENOW 0x0100
// follows RDW_FRAME 0x0400).
inline constexpr u32 RDW_ERASE = 0x0004;
inline constexpr u32 RDW_VALIDATE = 0x0008;
inline constexpr u32 RDW_FRAME = 0x0400;
inline constexpr u32 RDW_UPDATENOW = 0x0100;
inline constexpr u32 RDW_ALLCHILDREN = 0x0080;

// peek_message options.
inline constexpr u32 PM_NOREMOVE = 0x0;
// PM_NOREMOVE is 0, so removal is read from the PM_REMOVE bit alone.
inline constexpr u32 PM_REMOVE = 0x1;

// Timer periods: shorter ones are raised to the minimum, longer ones cut.
inline constexpr u32 USER_TIMER_MINIMUM = 0x0000000A;
// With these bounds a requested period of 3 becomes 10, and 0x80000000 becomes 0x7FFFFFFF, the
// largest signed 32-bit int.
inline constexpr u32 USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Virtual keys.
inline constexpr u32 VK_BACK = 0x08;
// Key codes are values compared with ==, not bits. The mouse-button codes 0x01, 0x02 and 0x04 are
// not the MK_ flags; MK_SHIFT 0x4 even equals VK_MBUTTON.
inline constexpr u32 VK_TAB = 0x09;
inline constexpr u32 VK_RETURN = 0x0D;
// Each of the generic codes 0x10..0x12 has a left and a right code in 0xA0..0xA5, left first: left
// = 0xA0 + 2 * (generic - 0x10), so VK_CONTROL 0x11 maps to VK_LCONTROL 0xA2.
inline constexpr u32 VK_SHIFT = 0x10;
inline constexpr u32 VK_CONTROL = 0x11;
inline constexpr u32 VK_MENU = 0x12;
inline constexpr u32 VK_ESCAPE = 0x1B;
inline constexpr u32 VK_SPACE = 0x20;
inline constexpr u32 VK_PRIOR = 0x21;
inline constexpr u32 VK_NEXT = 0x22;
inline constexpr u32 VK_END = 0x23;
inline constexpr u32 VK_HOME = 0x24;
inline constexpr u32 VK_LEFT = 0x25;
inline constexpr u32 VK_UP = 0x26;
inline constexpr u32 VK_RIGHT = 0x27;
inline constexpr u32 VK_DOWN = 0x28;
inline constexpr u32 VK_DELETE = 0x2E;
inline constexpr u32 VK_LBUTTON = 0x01;
inline constexpr u32 VK_RBUTTON = 0x02;
inline constexpr u32 VK_CANCEL = 0x03;
inline constexpr u32 VK_MBUTTON = 0x04;
inline constexpr u32 VK_CLEAR = 0x0C;
inline constexpr u32 VK_PAUSE = 0x13;
inline constexpr u32 VK_CAPITAL = 0x14;
inline constexpr u32 VK_SNAPSHOT = 0x2C;
inline constexpr u32 VK_INSERT = 0x2D;
inline constexpr u32 VK_HELP = 0x2F;
// Digits and letters are their ASCII upper-case codes: '0'..'9', 'A'..'Z'.
inline constexpr u32 VK_LWIN = 0x5B;
inline constexpr u32 VK_RWIN = 0x5C;
inline constexpr u32 VK_APPS = 0x5D;
// Numpad digit d is VK_NUMPAD0 + d (5 is 0x65), ending at 0x69 below VK_MULTIPLY. Letters must be
// upper-cased before use as key codes, since 'a' (0x61) is the numpad 1 code.
inline constexpr u32 VK_NUMPAD0 = 0x60;
inline constexpr u32 VK_MULTIPLY = 0x6A;
inline constexpr u32 VK_ADD = 0x6B;
inline constexpr u32 VK_SEPARATOR = 0x6C;
inline constexpr u32 VK_SUBTRACT = 0x6D;
inline constexpr u32 VK_DECIMAL = 0x6E;
inline constexpr u32 VK_DIVIDE = 0x6F;
// Function key n is VK_F1 + n - 1: F10 = 0x70 + 9 = 0x79 and F24 = 0x70 + 23 = 0x87.
inline constexpr u32 VK_F1 = 0x70;
inline constexpr u32 VK_F10 = 0x79;
inline constexpr u32 VK_F24 = 0x87;
inline constexpr u32 VK_NUMLOCK = 0x90;
inline constexpr u32 VK_SCROLL = 0x91;
inline constexpr u32 VK_LSHIFT = 0xA0;
inline constexpr u32 VK_RSHIFT = 0xA1;
inline constexpr u32 VK_LCONTROL = 0xA2;
inline constexpr u32 VK_RCONTROL = 0xA3;
inline constexpr u32 VK_LMENU = 0xA4;
inline constexpr u32 VK_RMENU = 0xA5;
inline constexpr u32 VK_OEM_1 = 0xBA;       // ;:
inline constexpr u32 VK_OEM_PLUS = 0xBB;    // =+
inline constexpr u32 VK_OEM_COMMA = 0xBC;   // ,<
inline constexpr u32 VK_OEM_MINUS = 0xBD;   // -_
inline constexpr u32 VK_OEM_PERIOD = 0xBE;  // .>
inline constexpr u32 VK_OEM_2 = 0xBF;       // /?
inline constexpr u32 VK_OEM_3 = 0xC0;       // `~
inline constexpr u32 VK_OEM_4 = 0xDB;       // [{
inline constexpr u32 VK_OEM_5 = 0xDC;       // \|
inline constexpr u32 VK_OEM_6 = 0xDD;       // ]}
inline constexpr u32 VK_OEM_7 = 0xDE;       // '"
inline constexpr u32 VK_OEM_102 = 0xE2;     // <> on 102-key keyboards

// Mouse key states, activation states, size kinds.
inline constexpr u32 MK_LBUTTON = 0x1;
// MK_ values are key-state bits tested with &; the WA_ and SIZE_ values below are enumerated and
// compared with ==.
inline constexpr u32 MK_RBUTTON = 0x2;
inline constexpr u32 MK_SHIFT = 0x4;
inline constexpr u32 MK_CONTROL = 0x8;
inline constexpr u32 MK_MBUTTON = 0x10;
inline constexpr u32 WA_INACTIVE = 0;
inline constexpr u32 WA_ACTIVE = 1;
inline constexpr u32 WA_CLICKACTIVE = 2;
inline constexpr u32 SIZE_RESTORED = 0;
inline constexpr u32 SIZE_MINIMIZED = 1;
inline constexpr u32 SIZE_MAXIMIZED = 2;

// Hit-test results (WM_NCHITTEST).
inline constexpr int HTERROR = -2;
// Results are compared with ==; two are negative, so they must be read back as signed, since -1
// kept in 32 unsigned bits is 0xFFFFFFFF.
inline constexpr int HTTRANSPARENT = -1;
inline constexpr int HTNOWHERE = 0;
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTSYSMENU = 3;
inline constexpr int HTGROWBOX = 4;
inline constexpr int HTMENU = 5;
inline constexpr int HTHSCROLL = 6;
inline constexpr int HTVSCROLL = 7;
inline constexpr int HTMINBUTTON = 8;
inline constexpr int HTMAXBUTTON = 9;
// HTLEFT through HTBOTTOMRIGHT are the consecutive values 10..17, so a single range check finds
// them all.
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;
inline constexpr int HTBORDER = 18;
inline constexpr int HTCLOSE = 20;
inline constexpr int HTHELP = 21;

// Scroll bars: bar kinds, scroll codes and scroll-bar control messages.
inline constexpr int SB_HORZ = 0;
// Bar kinds and scroll codes are separate enumerations that both start at 0 (SB_HORZ and SB_LINEUP
// are both 0).
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr u32 SB_LINEUP = 0;
inline constexpr u32 SB_LINEDOWN = 1;
inline constexpr u32 SB_PAGEUP = 2;
inline constexpr u32 SB_PAGEDOWN = 3;
inline constexpr u32 SB_THUMBPOSITION = 4;
inline constexpr u32 SB_THUMBTRACK = 5;
inline constexpr u32 SB_TOP = 6;
inline constexpr u32 SB_BOTTOM = 7;
inline constexpr u32 SB_ENDSCROLL = 8;
// Scroll-bar, edit, button, static and combo box messages all sit below WM_USER, each group in its
// own run of numbers.
inline constexpr u32 SBM_SETPOS = 0x00E0;
inline constexpr u32 SBM_GETPOS = 0x00E1;
inline constexpr u32 SBM_SETRANGE = 0x00E2;
inline constexpr u32 SBM_GETRANGE = 0x00E3;
inline constexpr u32 SBM_SETRANGEREDRAW = 0x00E6;
inline constexpr u32 SBM_SETSCROLLINFO = 0x00E9;
inline constexpr u32 SBM_GETSCROLLINFO = 0x00EA;

// Buttons.
inline constexpr u32 BM_GETCHECK = 0x00F0;
inline constexpr u32 BM_SETCHECK = 0x00F1;
inline constexpr u32 BM_GETSTATE = 0x00F2;
inline constexpr u32 BM_SETSTATE = 0x00F3;
inline constexpr u32 BM_SETSTYLE = 0x00F4;
inline constexpr u32 BM_CLICK = 0x00F5;
inline constexpr u32 BM_GETIMAGE = 0x00F6;
inline constexpr u32 BM_SETIMAGE = 0x00F7;
inline constexpr u32 BST_UNCHECKED = 0;
// Check states are the values 0..2, not bits.
inline constexpr u32 BST_CHECKED = 1;
inline constexpr u32 BST_INDETERMINATE = 2;
inline constexpr u32 BS_PUSHBUTTON = 0x0;
// Button kinds are a field read with BS_TYPEMASK and compared with ==. BS_AUTOCHECKBOX 0x3,
// BS_AUTO3STATE 0x6 and BS_OWNERDRAW 0xB all contain bit 0x2, so a bare & BS_CHECKBOX test matches
// each of them. For example, 0x50010003 & 0xF = 3, an auto check box.
inline constexpr u32 BS_DEFPUSHBUTTON = 0x1;
inline constexpr u32 BS_CHECKBOX = 0x2;
inline constexpr u32 BS_AUTOCHECKBOX = 0x3;
inline constexpr u32 BS_RADIOBUTTON = 0x4;
inline constexpr u32 BS_3STATE = 0x5;
inline constexpr u32 BS_AUTO3STATE = 0x6;
inline constexpr u32 BS_GROUPBOX = 0x7;
inline constexpr u32 BS_AUTORADIOBUTTON = 0x9;
inline constexpr u32 BS_OWNERDRAW = 0xB;
inline constexpr u32 BS_TYPEMASK = 0xF;
inline constexpr u32 BS_LEFTTEXT = 0x20;
inline constexpr u32 BS_ICON = 0x40;
inline constexpr u32 BS_BITMAP = 0x80;
inline constexpr u32 BS_LEFT = 0x100;
inline constexpr u32 BS_RIGHT = 0x200;
// BS_CENTER is BS_LEFT | BS_RIGHT, so test (style & BS_CENTER) == BS_CENTER before either single
// bit.
inline constexpr u32 BS_CENTER = 0x300;
inline constexpr u32 BN_CLICKED = 0;

// Edit controls.
inline constexpr u32 ES_LEFT = 0x0;
// ES_LEFT is 0; alignment is read from the ES_CENTER and ES_RIGHT bits.
inline constexpr u32 ES_CENTER = 0x1;
inline constexpr u32 ES_RIGHT = 0x2;
inline constexpr u32 ES_MULTILINE = 0x4;
inline constexpr u32 ES_PASSWORD = 0x20;
inline constexpr u32 ES_AUTOVSCROLL = 0x40;
inline constexpr u32 ES_AUTOHSCROLL = 0x80;
inline constexpr u32 ES_NOHIDESEL = 0x100;
inline constexpr u32 ES_READONLY = 0x800;
inline constexpr u32 ES_WANTRETURN = 0x1000;
inline constexpr u32 ES_NUMBER = 0x2000;
// Edit notifications are whole values compared with ==, like BN_CLICKED and CBN_SELCHANGE.
inline constexpr u32 EN_SETFOCUS = 0x0100;
inline constexpr u32 EN_KILLFOCUS = 0x0200;
inline constexpr u32 EN_CHANGE = 0x0300;
inline constexpr u32 EN_UPDATE = 0x0400;
inline constexpr u32 EM_GETSEL = 0x00B0;
inline constexpr u32 EM_SETSEL = 0x00B1;
inline constexpr u32 EM_SCROLLCARET = 0x00B7;
inline constexpr u32 EM_REPLACESEL = 0x00C2;
inline constexpr u32 EM_LIMITTEXT = 0x00C5;
inline constexpr u32 EM_SETREADONLY = 0x00CF;

// Static controls.
inline constexpr u32 SS_LEFT = 0x0;
// The low bits of a static style form a kind field: SS_BITMAP 0xE contains SS_RIGHT's bit 0x2, and
// SS_ICON 0x3 holds both alignment bits, so compare the field with ==.
inline constexpr u32 SS_CENTER = 0x1;
inline constexpr u32 SS_RIGHT = 0x2;
inline constexpr u32 SS_ICON = 0x3;
inline constexpr u32 SS_BITMAP = 0xE;
inline constexpr u32 SS_NOTIFY = 0x100;
inline constexpr u32 SS_ENDELLIPSIS = 0x4000;
inline constexpr u32 SS_PATHELLIPSIS = 0x8000;
inline constexpr u32 STM_SETICON = 0x0170;
inline constexpr u32 STM_GETICON = 0x0171;
inline constexpr u32 STM_SETIMAGE = 0x0172;
inline constexpr u32 STM_GETIMAGE = 0x0173;
inline constexpr u32 IMAGE_BITMAP = 0;
inline constexpr u32 IMAGE_ICON = 1;

// Combo boxes.
inline constexpr u32 CBS_SIMPLE = 0x1;
// CBS_DROPDOWNLIST 0x3 holds the bits of CBS_SIMPLE and CBS_DROPDOWN, so the kind is compared with
// == after masking the low two bits.
inline constexpr u32 CBS_DROPDOWN = 0x2;
inline constexpr u32 CBS_DROPDOWNLIST = 0x3;
inline constexpr u32 CB_ADDSTRING = 0x0143;
inline constexpr u32 CB_GETCOUNT = 0x0146;
inline constexpr u32 CB_GETCURSEL = 0x0147;
inline constexpr u32 CB_RESETCONTENT = 0x014B;
inline constexpr u32 CB_SETCURSEL = 0x014E;
inline constexpr u32 CBN_SELCHANGE = 1;

// Common-control notification codes (WM_NOTIFY), narrow-text variants.
inline constexpr int NM_CLICK = -2;
// These codes are negative ints; stored in 32 unsigned bits, -2 reads as 0xFFFFFFFE, so compare
// after converting to int.
inline constexpr int NM_DBLCLK = -3;
inline constexpr int NM_RCLICK = -5;
inline constexpr int LVN_GETDISPINFO = -150;
inline constexpr int TVN_SELCHANGED = -402;

// Popup menus.
inline constexpr u32 TPM_LEFTALIGN = 0x0000;
// TPM_LEFTALIGN is 0; only the other two are bits to OR in.
inline constexpr u32 TPM_RIGHTBUTTON = 0x0002;
inline constexpr u32 TPM_RETURNCMD = 0x0100;

// Clipboard formats.
inline constexpr u32 CF_TEXT = 1;
inline constexpr u32 CF_UNICODETEXT = 13;

// Error modes (kept for the start-up code that sets them).
inline constexpr u32 SEM_FAILCRITICALERRORS = 0x0001;
// Modes are bits ORed into one value.
inline constexpr u32 SEM_NOGPFAULTERRORBOX = 0x0002;
inline constexpr u32 SEM_NOALIGNMENTFAULTEXCEPT = 0x0004;
inline constexpr u32 SEM_NOOPENFILEERRORBOX = 0x8000;

}  // namespace wsl
