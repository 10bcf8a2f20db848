"""End-to-end harness for the real Murmel binary: session services, the app process, its
tray menu over dbusmenu, its X windows and its main page over WebDriver."""
