const pluralize = require(process.env.PLURALIZE || 'pluralize');
const fs = require('fs');
const words = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean);
for (const w of words) console.log(w + '\t' + pluralize.singular(w));
