// Keeps test_support a real library while tests/support/ is empty.
