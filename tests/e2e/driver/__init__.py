"""The end-to-end suite's driver: the console run as a process in the Xvfb display that
tests/support/with-xvfb starts (console), what it shows read back from screenshots
(picture), what the test programs show and keep (programs), and the plumbing (base)."""
