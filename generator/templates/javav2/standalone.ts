// The Java target's standalone render: the README alone (the usage examples are in USAGE.md).

require("includes/package.ts");
require("includes/models.ts");
require("includes/operations.ts");
require("includes/docs.ts");
