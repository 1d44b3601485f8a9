// Fixture: a script with no feature functions at all.
const nothing = 0;
