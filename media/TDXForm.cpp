/*
 * A form base that remembers its window state and screen rectangle before full screen and puts
 * them back afterwards. It marks its window as an application window and records the minimised
 * state itself after a system-menu minimise. Each saved placement is restored at most once.
 */
#include "media/TDXForm.h"

using namespace platform;

TDXForm::TDXForm(TComponent* owner) : TCustomForm(owner) {}

CreateParams TDXForm::MakeCreateParams() {
  CreateParams params = TCustomForm::MakeCreateParams();
  params.ExStyle |= WS_EX_APPWINDOW;
  return params;
}

void TDXForm::SaveWindowPlacement() {
  // Cleared first so a save that finds no window leaves nothing to restore.
  Remembered = false;
  if (!HandleAllocated()) return;
  const WindowId window = Handle();
  if (window == 0 || !Windows().IsWindow(window)) return;
  Saved = TWindowPlacement{};
  Saved.ShowCmd = WindowState();
  Saved.NormalPosition = Windows().GetWindowRect(window);
  Remembered = true;
}

void TDXForm::RestoreWindowPlacement() {
  if (!Remembered) return;
  Remembered = false;
  SetBounds(Saved.NormalPosition);
  SetWindowState(Saved.ShowCmd);
}

LRESULT TDXForm::WndProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // The low four bits of the command word are masked off before comparing. Default processing runs
  // first, then the form's state is set to Minimized.
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MINIMIZE) {
    const LRESULT result = Windows().DefWindowProc(Handle(), msg, wParam, lParam);
    SetWindowState(TWindowState::Minimized);
    return result;
  }
  return TCustomForm::WndProc(msg, wParam, lParam);
}
