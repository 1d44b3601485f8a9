// Fake data for usage examples: the global `faker` of every target template engine, with an
// English data bundle of its own. Every value comes from one Mersenne Twister (MT19937), seeded
// with 0 when the script loads; `faker.seed(n)` starts it again from n, so a script that seeds
// gets the same values on every engine and every run. Dates count from a fixed reference date
// (2025-01-01T00:00:00Z) unless a call names one or `faker.setDefaultRefDate` sets another, so
// dates do not depend on the clock either. `Math.random` is left alone.
//
// Modules: address, animal, commerce, company, database, datatype, date, finance, git, hacker,
// helpers, image, internet, lorem, music, name, phone, random, system, time, vehicle, word;
// and faker.fake("{{name.firstName}} {{name.lastName}}"), faker.unique(fn, args),
// faker.mersenne (rand, seed, seed_array), faker.locale ("en").
var faker = (function () {
  "use strict";

  // ---- MT19937 ---------------------------------------------------------------------------
  function MersenneTwister() {
    var N = 624, M = 397, MATRIX_A = 0x9908b0df, UPPER = 0x80000000, LOWER = 0x7fffffff;
    var mt = new Array(N), mti = N + 1;
    function mul(a, b) {
      return ((((a & 0xffff0000) >>> 16) * b) << 16) + (a & 0x0000ffff) * b;
    }
    this.init = function (s) {
      mt[0] = s >>> 0;
      for (mti = 1; mti < N; mti++) {
        var p = mt[mti - 1] ^ (mt[mti - 1] >>> 30);
        mt[mti] = (mul(p >>> 0, 1812433253) + mti) >>> 0;
      }
    };
    this.initArray = function (key) {
      this.init(19650218);
      var i = 1, j = 0, k = N > key.length ? N : key.length;
      for (; k; k--) {
        var p = mt[i - 1] ^ (mt[i - 1] >>> 30);
        mt[i] = ((mt[i] ^ mul(p >>> 0, 1664525)) + (key[j] >>> 0) + j) >>> 0;
        i++; j++;
        if (i >= N) { mt[0] = mt[N - 1]; i = 1; }
        if (j >= key.length) j = 0;
      }
      for (k = N - 1; k; k--) {
        var q = mt[i - 1] ^ (mt[i - 1] >>> 30);
        mt[i] = ((mt[i] ^ mul(q >>> 0, 1566083941)) - i) >>> 0;
        i++;
        if (i >= N) { mt[0] = mt[N - 1]; i = 1; }
      }
      mt[0] = 0x80000000;
    };
    this.int32 = function () {
      var y, mag01 = [0, MATRIX_A];
      if (mti >= N) {
        if (mti === N + 1) this.init(5489);
        var kk;
        for (kk = 0; kk < N - M; kk++) {
          y = (mt[kk] & UPPER) | (mt[kk + 1] & LOWER);
          mt[kk] = mt[kk + M] ^ (y >>> 1) ^ mag01[y & 1];
        }
        for (; kk < N - 1; kk++) {
          y = (mt[kk] & UPPER) | (mt[kk + 1] & LOWER);
          mt[kk] = mt[kk + (M - N)] ^ (y >>> 1) ^ mag01[y & 1];
        }
        y = (mt[N - 1] & UPPER) | (mt[0] & LOWER);
        mt[N - 1] = mt[M - 1] ^ (y >>> 1) ^ mag01[y & 1];
        mti = 0;
      }
      y = mt[mti++];
      y ^= y >>> 11;
      y ^= (y << 7) & 0x9d2c5680;
      y ^= (y << 15) & 0xefc60000;
      y ^= y >>> 18;
      return y >>> 0;
    };
    // A number in [0, 1).
    this.real = function () { return this.int32() * (1.0 / 4294967296.0); };
  }

  var gen = new MersenneTwister();
  gen.init(0);

  var faker = { locale: "en", localeFallback: "en", seedValue: 0 };
  var DEFAULT_REF = Date.UTC(2025, 0, 1);
  var refDate = DEFAULT_REF;

  // An integer in [min, max).
  function rand(max, min) {
    if (max === undefined) max = 32768;
    if (min === undefined) min = 0;
    return Math.floor(gen.real() * (max - min) + min);
  }
  function pick(list) { return list[rand(list.length)]; }
  function opts(o, key) { return typeof o === "object" && o !== null ? o : (o === undefined ? {} : (function () { var r = {}; r[key] = o; return r; })()); }
  function refOf(d) {
    if (d === undefined || d === null) return refDate;
    var t = new Date(d).getTime();
    if (isNaN(t)) throw new Error("faker: invalid reference date " + String(d));
    return t;
  }

  faker.mersenne = {
    rand: rand,
    seed: function (s) {
      if (typeof s !== "number") throw new Error("seed(S) must take numeric argument; is " + typeof s);
      gen.init(s);
    },
    seed_array: function (a) {
      if (!Array.isArray(a)) throw new Error("seed_array(A) must take array of numbers; is " + typeof a);
      gen.initArray(a);
    },
  };
  faker.seed = function (s) {
    if (s === undefined) s = 0;
    if (Array.isArray(s)) gen.initArray(s);
    else if (typeof s === "number") gen.init(s);
    else throw new Error("faker.seed: a number or a list of numbers");
    faker.seedValue = s;
    return s;
  };
  faker.setDefaultRefDate = function (d) { refDate = d === undefined ? DEFAULT_REF : refOf(d); };
  faker.defaultRefDate = function () { return new Date(refDate); };

  // ---- English data ----------------------------------------------------------------------
  var en = {
    firstNameMale: "James|John|Robert|Michael|William|David|Richard|Joseph|Thomas|Charles|Christopher|Daniel|Matthew"
      + "|Anthony|Mark|Donald|Steven|Paul|Andrew|Joshua|Kenneth|Kevin|Brian|George|Timothy|Ronald|Edward"
      + "|Jason|Jeffrey|Ryan|Jacob|Gary|Nicholas|Eric|Jonathan|Stephen|Larry|Justin|Scott|Brandon|Benjamin"
      + "|Samuel|Gregory|Alexander|Patrick|Frank|Raymond|Jack|Dennis|Jerry|Tyler|Aaron|Henry|Adam|Douglas"
      + "|Nathan|Peter|Zachary|Kyle|Walter|Harold|Jeremy|Ethan|Carl|Keith|Roger|Gerald|Christian|Terry|Sean"
      + "|Arthur|Austin|Noah|Lawrence|Jesse|Joe|Bryan|Billy|Jordan|Albert|Dylan|Bruce|Willie|Gabriel|Alan"
      + "|Juan|Logan|Wayne|Ralph|Roy|Eugene|Randy|Vincent|Russell|Louis|Philip|Bobby|Johnny|Bradley|Oscar"
      + "|Milo|Felix|Hugo|Otto",
    firstNameFemale: "Mary|Patricia|Jennifer|Linda|Elizabeth|Barbara|Susan|Jessica|Sarah|Karen|Lisa|Nancy|Betty|Margaret"
      + "|Sandra|Ashley|Kimberly|Emily|Donna|Michelle|Carol|Amanda|Dorothy|Melissa|Deborah|Stephanie|Rebecca"
      + "|Sharon|Laura|Cynthia|Kathleen|Amy|Angela|Shirley|Anna|Brenda|Pamela|Emma|Nicole|Helen|Samantha"
      + "|Katherine|Christine|Debra|Rachel|Carolyn|Janet|Catherine|Maria|Heather|Diane|Ruth|Julie|Olivia"
      + "|Joyce|Virginia|Victoria|Kelly|Lauren|Christina|Joan|Evelyn|Judith|Megan|Andrea|Cheryl|Hannah"
      + "|Jacqueline|Martha|Gloria|Teresa|Ann|Sara|Madison|Frances|Kathryn|Janice|Jean|Abigail|Alice|Judy"
      + "|Sophia|Grace|Denise|Amber|Doris|Marilyn|Danielle|Beverly|Isabella|Theresa|Diana|Natalie|Brittany"
      + "|Charlotte|Marie|Kayla|Alexis|Lori|Ada|Iris|Nora|Stella|Vera",
    lastName: "Smith|Johnson|Williams|Brown|Jones|Garcia|Miller|Davis|Rodriguez|Martinez|Hernandez|Lopez|Gonzalez"
      + "|Wilson|Anderson|Thomas|Taylor|Moore|Jackson|Martin|Lee|Perez|Thompson|White|Harris|Sanchez|Clark"
      + "|Ramirez|Lewis|Robinson|Walker|Young|Allen|King|Wright|Scott|Torres|Nguyen|Hill|Flores|Green|Adams"
      + "|Nelson|Baker|Hall|Rivera|Campbell|Mitchell|Carter|Roberts|Gomez|Phillips|Evans|Turner|Diaz|Parker"
      + "|Cruz|Edwards|Collins|Reyes|Stewart|Morris|Morales|Murphy|Cook|Rogers|Gutierrez|Ortiz|Morgan|Cooper"
      + "|Peterson|Bailey|Reed|Kelly|Howard|Ramos|Kim|Cox|Ward|Richardson|Watson|Brooks|Chavez|Wood|James"
      + "|Bennett|Gray|Mendoza|Ruiz|Hughes|Price|Alvarez|Castillo|Sanders|Patel|Myers|Long|Ross|Foster"
      + "|Jimenez|Powell|Jenkins|Perry|Russell|Sullivan|Bell|Coleman|Butler|Henderson|Barnes|Fisher|Vasquez"
      + "|Simmons|Romero|Jordan|Patterson|Alexander|Hamilton|Graham|Reynolds|Griffin|Wallace|Moreno|West|Cole"
      + "|Hayes|Bryant|Herrera|Gibson|Ellis|Tran|Medina|Aguilar|Stevens|Murray|Ford|Castro|Marshall|Owens"
      + "|Harrison|Fernandez|McDonald|Woods|Washington|Kennedy|Wells|Vargas|Henry|Chen|Freeman|Webb|Tucker"
      + "|Guzman|Burns|Crawford|Olson|Simpson|Porter|Hunter|Gordon|Mendez|Silva|Shaw|Snyder|Mason|Dixon|Munoz"
      + "|Hunt|Hicks|Holmes|Palmer|Wagner|Black|Robertson|Boyd|Rose|Stone|Salazar|Fox|Warren|Mills|Meyer|Rice"
      + "|Schmidt|Garza|Daniels|Ferguson|Nichols|Stephens|Soto|Weaver|Ryan|Gardner|Payne|Grant|Dunn|Kelley"
      + "|Spencer",
    middleName: "Lee|Ann|Marie|James|Lynn|Rose|Grace|Jean|Alan|Michael|Elizabeth|Mae|Ray|Jo|Louise|Kay|Dean|Wayne"
      + "|Edward|Paul",
    prefixMale: "Mr.|Dr.",
    prefixFemale: "Mrs.|Ms.|Miss|Dr.",
    suffix: "Jr.|Sr.|I|II|III|IV|V|MD|DDS|PhD|DVM",
    gender: "Agender|Androgyne|Bigender|Female|Genderfluid|Genderqueer|Male|Non-binary|Pangender|Two-Spirit",
    binaryGender: "Female|Male",
    jobDescriptor: "Lead|Senior|Direct|Corporate|Dynamic|Future|Product|National|Regional|District|Central|Global"
      + "|Customer|Investor|Dynamic|International|Legacy|Forward|Internal|Human|Chief|Principal",
    jobArea: "Solutions|Program|Brand|Security|Research|Marketing|Directives|Implementation|Integration"
      + "|Functionality|Response|Paradigm|Tactics|Identity|Markets|Group|Division|Applications|Optimization"
      + "|Operations|Infrastructure|Intranet|Communications|Web|Branding|Quality|Assurance|Mobility|Accounts"
      + "|Factors|Creative|Configuration|Accountability|Interactions|Usability|Metrics",
    jobType: "Supervisor|Associate|Executive|Liaison|Officer|Manager|Engineer|Specialist|Director|Coordinator"
      + "|Administrator|Architect|Analyst|Designer|Planner|Orchestrator|Technician|Developer|Producer"
      + "|Consultant|Assistant|Facilitator|Agent|Representative|Strategist",

    cityPrefix: "North|East|West|South|New|Lake|Port|Fort|Mount|Glen",
    citySuffix: "town|ton|land|ville|berg|burgh|borough|bury|view|port|mouth|stad|furt|chester|fort|haven|side|shire"
      + "|field|ford",
    cityName: "Springfield|Riverside|Franklin|Greenville|Bristol|Clinton|Fairview|Salem|Madison|Georgetown"
      + "|Arlington|Ashland|Burlington|Manchester|Milton|Newport|Oxford|Jackson|Dayton|Lexington|Auburn|Dover"
      + "|Hudson|Kingston|Marion|Oakland|Lakewood|Portland|Richmond|Columbia|Troy|Winchester|Cleveland"
      + "|Chester|Florence|Hamilton",
    streetSuffix: "Avenue|Street|Road|Lane|Drive|Court|Place|Boulevard|Way|Terrace|Circle|Parkway|Trail|Square|Crossing"
      + "|Ridge|Heights|Grove|Meadows|Hollow",
    buildingNumber: "#####|####|###",
    secondaryAddress: "Apt. ###|Suite ###",
    postcode: "#####|#####-####",
    county: "Avon|Bedfordshire|Berkshire|Borders|Buckinghamshire|Cambridgeshire|Cheshire|Cornwall|Cumbria|Devon"
      + "|Dorset|Essex|Hampshire|Kent|Lancashire|Norfolk|Suffolk|Surrey|Adams County|Clark County"
      + "|Franklin County|Jefferson County|Lincoln County|Madison County|Marion County|Monroe County"
      + "|Washington County|Wayne County",
    country: "Argentina|Australia|Austria|Belgium|Brazil|Canada|Chile|China|Colombia|Czech Republic|Denmark|Egypt"
      + "|Finland|France|Germany|Ghana|Greece|Hungary|Iceland|India|Indonesia|Ireland|Israel|Italy|Japan"
      + "|Kenya|Mexico|Morocco|Netherlands|New Zealand|Nigeria|Norway|Peru|Philippines|Poland|Portugal"
      + "|Romania|Singapore|South Africa|South Korea|Spain|Sweden|Switzerland|Thailand|Turkey|Ukraine"
      + "|United Kingdom|United States of America|Uruguay|Vietnam",
    countryCode: "AR|AU|AT|BE|BR|CA|CL|CN|CO|CZ|DK|EG|FI|FR|DE|GH|GR|HU|IS|IN|ID|IE|IL|IT|JP|KE|MX|MA|NL|NZ|NG|NO|PE"
      + "|PH|PL|PT|RO|SG|ZA|KR|ES|SE|CH|TH|TR|UA|GB|US|UY|VN",
    countryCodeAlpha3: "ARG|AUS|AUT|BEL|BRA|CAN|CHL|CHN|COL|CZE|DNK|EGY|FIN|FRA|DEU|GHA|GRC|HUN|ISL|IND|IDN|IRL|ISR|ITA|JPN"
      + "|KEN|MEX|MAR|NLD|NZL|NGA|NOR|PER|PHL|POL|PRT|ROU|SGP|ZAF|KOR|ESP|SWE|CHE|THA|TUR|UKR|GBR|USA|URY|VNM",
    state: "Alabama|Alaska|Arizona|Arkansas|California|Colorado|Connecticut|Delaware|Florida|Georgia|Hawaii"
      + "|Idaho|Illinois|Indiana|Iowa|Kansas|Kentucky|Louisiana|Maine|Maryland|Massachusetts|Michigan"
      + "|Minnesota|Mississippi|Missouri|Montana|Nebraska|Nevada|New Hampshire|New Jersey|New Mexico|New York"
      + "|North Carolina|North Dakota|Ohio|Oklahoma|Oregon|Pennsylvania|Rhode Island|South Carolina"
      + "|South Dakota|Tennessee|Texas|Utah|Vermont|Virginia|Washington|West Virginia|Wisconsin|Wyoming",
    stateAbbr: "AL|AK|AZ|AR|CA|CO|CT|DE|FL|GA|HI|ID|IL|IN|IA|KS|KY|LA|ME|MD|MA|MI|MN|MS|MO|MT|NE|NV|NH|NJ|NM|NY|NC"
      + "|ND|OH|OK|OR|PA|RI|SC|SD|TN|TX|UT|VT|VA|WA|WV|WI|WY",
    direction: "North|East|South|West|Northeast|Northwest|Southeast|Southwest",
    directionAbbr: "N|E|S|W|NE|NW|SE|SW",
    timeZone: "Pacific/Midway|Pacific/Honolulu|America/Anchorage|America/Los_Angeles|America/Denver|America/Chicago"
      + "|America/New_York|America/Halifax|America/Sao_Paulo|Atlantic/Azores|Europe/London|Europe/Dublin"
      + "|Europe/Lisbon|Europe/Paris|Europe/Berlin|Europe/Madrid|Europe/Rome|Europe/Athens|Europe/Helsinki"
      + "|Europe/Moscow|Asia/Dubai|Asia/Karachi|Asia/Kolkata|Asia/Dhaka|Asia/Bangkok|Asia/Singapore"
      + "|Asia/Shanghai|Asia/Tokyo|Australia/Sydney|Pacific/Auckland",

    companySuffix: "Inc|and Sons|LLC|Group",
    catchPhraseAdjective: "Adaptive|Advanced|Ameliorated|Assimilated|Automated|Balanced|Business-focused|Centralized|Cloned"
      + "|Compatible|Configurable|Cross-platform|Customizable|Decentralized|Devolved|Digitized|Distributed"
      + "|Diverse|Enhanced|Ergonomic|Exclusive|Expanded|Extended|Face to face|Focused|Front-line"
      + "|Fully-configurable|Function-based|Fundamental|Future-proofed|Grass-roots|Horizontal|Implemented"
      + "|Innovative|Integrated|Intuitive|Inverse|Managed|Mandatory|Monitored|Multi-layered|Networked"
      + "|Open-architected|Open-source|Optimized|Optional|Organic|Organized|Persevering|Persistent|Polarised"
      + "|Pre-emptive|Proactive|Profit-focused|Profound|Programmable|Progressive|Public-key|Quality-focused"
      + "|Reactive|Realigned|Re-contextualized|Re-engineered|Reduced|Reverse-engineered|Right-sized|Robust"
      + "|Seamless|Secured|Self-enabling|Sharable|Stand-alone|Streamlined|Switchable|Synchronised|Synergistic"
      + "|Synergized|Team-oriented|Total|Triple-buffered|Universal|Up-sized|Upgradable|User-centric"
      + "|User-friendly|Versatile|Virtual|Visionary",
    catchPhraseDescriptor: "24 hour|24/7|3rd generation|4th generation|5th generation|6th generation|actuating|analyzing"
      + "|asymmetric|asynchronous|attitude-oriented|background|bandwidth-monitored|bi-directional|bifurcated"
      + "|bottom-line|clear-thinking|client-driven|client-server|coherent|cohesive|composite"
      + "|context-sensitive|contextually-based|content-based|dedicated|demand-driven|didactic|directional"
      + "|discrete|disintermediate|dynamic|eco-centric|empowering|encompassing|even-keeled|executive|explicit"
      + "|exuding|fault-tolerant|foreground|fresh-thinking|full-range|global|grid-enabled|heuristic"
      + "|high-level|holistic|homogeneous|human-resource|hybrid|impactful|incremental|intangible|interactive"
      + "|intermediate|leading edge|local|logistical|maximized|methodical|mission-critical|mobile|modular"
      + "|motivating|multimedia|multi-state|multi-tasking|national|needs-based|neutral|next generation"
      + "|non-volatile|object-oriented|optimal|optimizing|radical|real-time|reciprocal|regional|responsive"
      + "|scalable|secondary|solution-oriented|stable|static|systematic|systemic|system-worthy|tangible"
      + "|tertiary|transitional|uniform|upward-trending|user-facing|value-added|web-enabled|well-modulated"
      + "|zero administration|zero defect|zero tolerance",
    catchPhraseNoun: "ability|access|adapter|algorithm|alliance|analyzer|application|approach|architecture|archive"
      + "|artificial intelligence|array|attitude|benchmark|budgetary management|capability|capacity|challenge"
      + "|circuit|collaboration|complexity|concept|conglomeration|contingency|core|customer loyalty|database"
      + "|data-warehouse|definition|emulation|encoding|encryption|extranet|firmware|flexibility|focus group"
      + "|forecast|frame|framework|function|functionalities|groupware|hardware|help-desk|hierarchy|hub"
      + "|implementation|info-mediaries|infrastructure|initiative|installation|instruction set|interface"
      + "|internet solution|intranet|knowledge user|knowledge base|local area network|leverage|matrices"
      + "|matrix|methodology|middleware|migration|model|moderator|monitoring|moratorium|neural-net"
      + "|open architecture|open system|orchestration|paradigm|parallelism|policy|portal|pricing structure"
      + "|process improvement|product|productivity|project|projection|protocol|secured line|service-desk"
      + "|software|solution|standardization|strategy|structure|success|superstructure|support|synergy"
      + "|system engine|task-force|throughput|time-frame|toolset|utilisation|website|workforce",
    bsVerb: "implement|utilize|integrate|streamline|optimize|evolve|transform|embrace|enable|orchestrate|leverage"
      + "|reinvent|aggregate|architect|enhance|incentivize|morph|empower|envisioneer|monetize|harness"
      + "|facilitate|seize|disintermediate|synergize|strategize|deploy|brand|grow|target|syndicate|synthesize"
      + "|deliver|mesh|incubate|engage|maximize|benchmark|expedite|reintermediate|whiteboard|visualize"
      + "|repurpose|innovate|scale|unleash|drive|extend|engineer|revolutionize|generate|exploit|transition"
      + "|e-enable|iterate|cultivate|matrix|productize|redefine|recontextualize",
    bsAdjective: "clicks-and-mortar|value-added|vertical|proactive|robust|revolutionary|scalable|leading-edge"
      + "|innovative|intuitive|strategic|e-business|mission-critical|sticky|one-to-one|24/7|end-to-end|global"
      + "|B2B|B2C|granular|frictionless|virtual|viral|dynamic|24/365|best-of-breed|killer|magnetic"
      + "|bleeding-edge|web-enabled|interactive|dot-com|sexy|back-end|real-time|efficient|front-end"
      + "|distributed|seamless|extensible|turn-key|world-class|open-source|cross-platform|cross-media"
      + "|synergistic|bricks-and-clicks|out-of-the-box|enterprise|integrated|impactful|wireless|transparent"
      + "|next-generation|cutting-edge|user-centric|visionary|customized|ubiquitous|plug-and-play"
      + "|collaborative|compelling|holistic|rich",
    bsNoun: "synergies|paradigms|markets|partnerships|infrastructures|platforms|initiatives|channels|eyeballs"
      + "|communities|ROI|solutions|action-items|portals|niches|technologies|content|supply-chains"
      + "|convergence|relationships|architectures|interfaces|e-markets|e-commerce|systems|bandwidth|models"
      + "|mindshare|deliverables|users|schemas|networks|applications|metrics|e-business|functionalities"
      + "|experiences|web services|methodologies|blockchains|lifetime value",

    productAdjective: "Small|Ergonomic|Rustic|Intelligent|Gorgeous|Incredible|Fantastic|Practical|Sleek|Awesome|Generic"
      + "|Handcrafted|Handmade|Licensed|Refined|Unbranded|Tasty|Electronic|Modern|Recycled|Bespoke|Elegant"
      + "|Luxurious|Oriental|Sleek",
    productMaterial: "Steel|Wooden|Concrete|Plastic|Cotton|Granite|Rubber|Metal|Soft|Fresh|Frozen|Bronze|Marble|Silk",
    product: "Chair|Car|Computer|Keyboard|Mouse|Bike|Ball|Gloves|Pants|Shirt|Table|Shoes|Hat|Towels|Soap|Tuna"
      + "|Chicken|Fish|Cheese|Bacon|Pizza|Salad|Sausages|Chips|Lamp|Clock",
    department: "Books|Movies|Music|Games|Electronics|Computers|Home|Garden|Tools|Grocery|Health|Beauty|Toys|Kids"
      + "|Baby|Clothing|Shoes|Jewelry|Sports|Outdoors|Automotive|Industrial",
    color: "red|green|blue|yellow|purple|mint green|teal|white|black|orange|pink|grey|maroon|violet|turquoise"
      + "|tan|sky blue|salmon|plum|orchid|olive|magenta|lime|ivory|indigo|gold|fuchsia|cyan|azure|lavender"
      + "|silver",
    productDescription: "Ergonomic executive chair upholstered in bonded black leather and PVC padded seat and back for all-day comfort and support"
      + "|The automobile layout consists of a front-engine design, with transaxle-type transmissions mounted at the rear of the engine and four wheel drive"
      + "|The slim & simple Maple Gaming Keyboard from Dev Byte comes with a sleek body and 7- Color RGB LED Back-lighting for smart functionality"
      + "|The beautiful range of Apple Naturale that has an exciting mix of natural ingredients. With the Goodness of 100% Natural Ingredients"
      + "|Andy shoes are designed to keeping in mind durability as well as trends, the most stylish range of shoes & sandals"
      + "|New range of formal shirts are designed keeping you in mind. With fits and styling that will make you stand apart"
      + "|The Football Is Good For Training And Recreational Purposes"
      + "|Carbonite web goalkeeper gloves are ergonomically designed to give easy fit",

    databaseColumn: "id|title|name|email|phone|token|group|category|password|comment|avatar|status|createdAt|updatedAt",
    databaseType: "int|varchar|text|date|datetime|tinyint|time|timestamp|smallint|mediumint|bigint|decimal|float|double"
      + "|real|bit|boolean|serial|blob|binary|enum|set|geometry|point",
    databaseCollation: "utf8_unicode_ci|utf8_general_ci|utf8_bin|ascii_bin|ascii_general_ci|cp1250_bin|cp1250_general_ci",
    databaseEngine: "InnoDB|MyISAM|MEMORY|CSV|BLACKHOLE|ARCHIVE",

    accountType: "Checking|Savings|Money Market|Investment|Home Loan|Credit Card|Auto Loan|Personal Loan",
    transactionType: "deposit|withdrawal|payment|invoice",
    currency: [["US Dollar", "USD", "$"], ["Euro", "EUR", "€"], ["Pound Sterling", "GBP", "£"], ["Yen", "JPY", "¥"],
      ["Swiss Franc", "CHF", "CHF"], ["Canadian Dollar", "CAD", "$"], ["Australian Dollar", "AUD", "$"],
      ["Yuan Renminbi", "CNY", "¥"], ["Indian Rupee", "INR", "₹"], ["Mexican Peso", "MXN", "$"],
      ["Brazilian Real", "BRL", "R$"], ["Swedish Krona", "SEK", "kr"], ["Norwegian Krone", "NOK", "kr"],
      ["Danish Krone", "DKK", "kr"], ["New Zealand Dollar", "NZD", "$"], ["Singapore Dollar", "SGD", "$"],
      ["South African Rand", "ZAR", "R"], ["Won", "KRW", "₩"], ["Zloty", "PLN", "zł"], ["Turkish Lira", "TRY", "₺"]],

    hackerAbbreviation: "ADP|AGP|AI|API|ASCII|CLI|COM|CSS|DNS|EXE|FTP|GB|HDD|HEX|HTTP|IB|IP|JBOD|JSON|OCR|PCI|PNG|RAM|RSS|SAS"
      + "|SCSI|SDD|SMS|SMTP|SQL|SSD|SSL|TCP|THX|TLS|UDP|USB|UTF8|VGA|XML|XSS",
    hackerAdjective: "auxiliary|primary|back-end|digital|open-source|virtual|cross-platform|redundant|online|haptic"
      + "|multi-byte|bluetooth|wireless|1080p|neural|optical|solid state|mobile",
    hackerNoun: "driver|protocol|bandwidth|panel|microchip|program|port|card|array|interface|system|sensor|firewall"
      + "|hard drive|pixel|alarm|feed|monitor|application|transmitter|bus|circuit|capacitor|matrix",
    hackerVerb: "back up|bypass|hack|override|compress|copy|navigate|index|connect|generate|quantify|calculate"
      + "|synthesize|input|transmit|program|reboot|parse",
    hackerIngverb: "backing up|bypassing|hacking|overriding|compressing|copying|navigating|indexing|connecting"
      + "|generating|quantifying|calculating|synthesizing|transmitting|programming|parsing",
    hackerPhrase: "If we {{verb}} the {{noun}}, we can get to the {{abbreviation}} {{noun}} through the {{adjective}} {{abbreviation}} {{noun}}!"
      + "|We need to {{verb}} the {{adjective}} {{abbreviation}} {{noun}}!"
      + "|Try to {{verb}} the {{abbreviation}} {{noun}}, maybe it will {{verb}} the {{adjective}} {{noun}}!"
      + "|You can't {{verb}} the {{noun}} without {{ingverb}} the {{adjective}} {{abbreviation}} {{noun}}!"
      + "|Use the {{adjective}} {{abbreviation}} {{noun}}, then you can {{verb}} the {{adjective}} {{noun}}!"
      + "|The {{abbreviation}} {{noun}} is down, {{verb}} the {{adjective}} {{noun}} so we can {{verb}} the {{abbreviation}} {{noun}}!"
      + "|{{ingverb}} the {{noun}} won't do anything, we need to {{verb}} the {{adjective}} {{abbreviation}} {{noun}}!"
      + "|I'll {{verb}} the {{adjective}} {{abbreviation}} {{noun}}, that should {{noun}} the {{abbreviation}} {{noun}}!",

    loremWords: "alias|consequatur|aut|perferendis|sit|voluptatem|accusantium|doloremque|aperiam|eaque|ipsa|quae|ab"
      + "|illo|inventore|veritatis|et|quasi|architecto|beatae|vitae|dicta|sunt|explicabo|aspernatur|odit"
      + "|fugit|sed|quia|consequuntur|magni|dolores|eos|qui|ratione|sequi|nesciunt|neque|dolorem|ipsum|dolor"
      + "|amet|consectetur|adipisci|velit|non|numquam|eius|modi|tempora|incidunt|ut|labore|dolore|magnam"
      + "|aliquam|quaerat|enim|ad|minima|veniam|quis|nostrum|exercitationem|ullam|corporis|nemo|ipsam"
      + "|voluptas|suscipit|laboriosam|nisi|aliquid|ex|ea|commodi|autem|vel|eum|iure|reprehenderit|in"
      + "|voluptate|esse|quam|nihil|molestiae|iusto|odio|dignissimos|ducimus|blanditiis|praesentium"
      + "|laudantium|totam|rem|voluptatum|deleniti|atque|corrupti|quos|quas|molestias|excepturi|sint"
      + "|occaecati|cupiditate|provident|perspiciatis|unde|omnis|iste|natus|error|similique|culpa|officia"
      + "|deserunt|mollitia|animi|id|est|laborum|dolorum|fuga|harum|quidem|rerum|facilis|expedita|distinctio"
      + "|nam|libero|tempore|cum|soluta|nobis|eligendi|optio|cumque|impedit|quo|porro|quisquam|minus|quod"
      + "|maxime|placeat|facere|possimus|assumenda|repellendus|temporibus|quibusdam|officiis|debitis|saepe"
      + "|eveniet|voluptates|repudiandae|recusandae|itaque|earum|hic|tenetur|sapiente|delectus|reiciendis"
      + "|voluptatibus|maiores|doloribus|asperiores|repellat",

    month: "January|February|March|April|May|June|July|August|September|October|November|December",
    monthAbbr: "Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec",
    weekday: "Sunday|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday",
    weekdayAbbr: "Sun|Mon|Tue|Wed|Thu|Fri|Sat",

    phoneFormats: "###-###-####|(###) ###-####|1-###-###-####|###.###.####|###-###-#### x###|(###) ###-#### x####"
      + "|1-###-###-#### x#####|###.###.#### x###",

    freeEmail: "gmail.com|yahoo.com|hotmail.com",
    exampleEmail: "example.com|example.net|example.org",
    domainSuffix: "com|biz|info|name|net|org|io|dev",
    httpMethod: "GET|POST|PUT|DELETE|PATCH",
    protocol: "http|https",
    userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36"
      + "|Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Safari/605.1.15"
      + "|Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0"
      + "|Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Mobile/15E148 Safari/604.1"
      + "|Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36",

    mimeTypes: {"application/json": ["json"], "application/pdf": ["pdf"], "application/xml": ["xml"],
      "application/zip": ["zip"], "application/gzip": ["gz"], "application/octet-stream": ["bin"],
      "application/javascript": ["js"], "audio/mpeg": ["mp3"], "audio/wav": ["wav"], "image/png": ["png"],
      "image/jpeg": ["jpeg", "jpg"], "image/gif": ["gif"], "image/svg+xml": ["svg"], "image/webp": ["webp"],
      "text/plain": ["txt"], "text/html": ["html", "htm"], "text/css": ["css"], "text/csv": ["csv"],
      "video/mp4": ["mp4"], "video/webm": ["webm"]},
    commonFileTypes: "video|audio|image|text|application",
    commonFileExts: "pdf|mpeg|wav|png|jpeg|gif|mp4|mp3|txt|html|json",
    directoryPaths: "/Applications|/bin|/boot|/dev|/etc|/home|/lib|/media|/mnt|/opt|/private|/root|/sbin|/srv|/sys|/tmp"
      + "|/usr|/usr/local/bin|/usr/share|/var|/var/log|/var/tmp|/Users|/Library|/System|/Network",

    vehicleManufacturer: "Aston Martin|Audi|Bentley|BMW|Bugatti|Cadillac|Chevrolet|Chrysler|Dodge|Ferrari|Fiat|Ford|Honda"
      + "|Hyundai|Jaguar|Jeep|Kia|Lamborghini|Land Rover|Maserati|Mazda|Mercedes Benz|Mini|Nissan|Polestar"
      + "|Porsche|Rolls Royce|Smart|Tesla|Toyota|Volkswagen|Volvo",
    vehicleModel: "Fiesta|Focus|Taurus|Mustang|Explorer|Expedition|F-150|Model T|Ranchero|Volt|Cruze|Malibu|Impala"
      + "|Camaro|Corvette|Colorado|Silverado|Civic|Accord|CR-V|Corolla|Camry|Prius|Model S|Model 3|Model X"
      + "|Model Y|Golf|Jetta|Beetle|Wrangler|Grand Cherokee|Charger|Challenger|911|Cayenne|Altima|Sentra"
      + "|Element|Land Cruiser",
    vehicleType: "Cargo Van|Convertible|Coupe|Crew Cab Pickup|Extended Cab Pickup|Hatchback|Minivan|Passenger Van|SUV"
      + "|Sedan|Wagon",
    vehicleFuel: "Diesel|Electric|Gasoline|Hybrid",

    animalDog: "Affenpinscher|Afghan Hound|Akita|Basset Hound|Beagle|Bernese Mountain Dog|Border Collie"
      + "|Boston Terrier|Boxer|Bulldog|Chihuahua|Cocker Spaniel|Dachshund|Dalmatian|Doberman|German Shepherd"
      + "|Golden Retriever|Great Dane|Greyhound|Husky|Labrador Retriever|Maltese|Newfoundland|Poodle|Pug"
      + "|Rottweiler|Saint Bernard|Samoyed|Shiba Inu|Whippet",
    animalCat: "Abyssinian|American Shorthair|Bengal|Birman|Bombay|British Shorthair|Burmese|Chartreux|Cornish Rex"
      + "|Devon Rex|Egyptian Mau|Maine Coon|Manx|Norwegian Forest Cat|Ocicat|Persian|Ragdoll|Russian Blue"
      + "|Savannah|Scottish Fold|Siamese|Siberian|Sphynx|Tonkinese|Turkish Angora",
    animalType: "dog|cat|snake|bear|lion|cetacean|insect|crocodilia|cow|bird|fish|rabbit|horse",

    musicGenre: "Rock|Rap|Pop|Country|Folk|Jazz|Latin|Reggae|Hip Hop|Classical|Metal|Blues|Soul|Funk|Electronic"
      + "|Stage And Screen|Non Music|World",

    wordAdjective: "able|acid|adorable|ancient|angry|bright|brisk|calm|careful|clever|cloudy|crisp|curious|daring|deep"
      + "|eager|early|faint|fancy|fierce|gentle|glad|grand|happy|honest|huge|icy|jolly|kind|large|lively|loud"
      + "|lucky|mellow|modern|narrow|neat|nimble|odd|plain|polite|proud|quick|quiet|rapid|rare|rich|rough"
      + "|shiny|silent|simple|smooth|solid|steep|sturdy|swift|tall|tender|tidy|vast|warm|wide|wise|young"
      + "|zesty",
    wordAdverb: "abnormally|absentmindedly|accidentally|actually|adventurously|afterwards|almost|always|annually"
      + "|anxiously|boldly|briskly|calmly|carefully|cheerfully|closely|correctly|daily|deeply|eagerly|easily"
      + "|equally|especially|evenly|fairly|fast|finally|freely|gently|gladly|happily|honestly|kindly|lightly"
      + "|loosely|loudly|merrily|neatly|nearly|often|openly|politely|quickly|quietly|rapidly|rarely|really"
      + "|roughly|safely|seldom|sharply|simply|slowly|smoothly|softly|solidly|surely|swiftly|tenderly|truly"
      + "|usually|warmly|wisely",
    wordConjunction: "after|although|and|as|because|before|but|even though|for|however|if|lest|nor|once|or|since|so|than"
      + "|that|though|till|unless|until|when|whenever|where|whereas|while|yet",
    wordInterjection: "aha|ah|alas|aw|bravo|duh|eek|gee|hmm|hooray|huh|oh|oops|ouch|phew|psst|ugh|um|wow|yahoo|yikes|yum",
    wordNoun: "account|act|advice|airport|answer|apple|area|arm|art|baby|bank|base|basket|bath|bird|board|boat|body"
      + "|book|bottle|box|bridge|brother|building|cake|camera|card|case|cat|chair|chance|child|city|class"
      + "|clock|cloud|coat|coffee|college|computer|country|cup|data|day|desk|dinner|dog|door|dream|earth"
      + "|engine|event|eye|face|fact|family|farm|field|fire|fish|flower|food|forest|friend|game|garden|gate"
      + "|gift|glass|goal|group|hand|hat|heart|hill|home|horse|hospital|hotel|house|idea|island|job|key|king"
      + "|kitchen|lake|language|letter|library|light|line|list|machine|map|market|meal|method|minute|money"
      + "|month|moon|morning|mountain|music|name|nation|night|note|number|ocean|office|orange|order|page"
      + "|paper|park|party|pen|people|phone|picture|place|plan|plant|player|point|power|problem|question"
      + "|radio|rain|river|road|rock|room|school|sea|season|shop|side|sky|song|sound|space|star|station|stone"
      + "|story|street|sun|system|table|teacher|team|thing|time|tool|town|train|tree|truck|user|valley"
      + "|village|voice|water|way|week|window|winter|word|world|year",
    wordPreposition: "aboard|about|above|across|after|against|along|amid|among|around|as|at|before|behind|below|beneath"
      + "|beside|between|beyond|but|by|concerning|despite|down|during|except|for|from|in|inside|into|like"
      + "|near|of|off|on|onto|opposite|outside|over|past|per|round|since|than|through|to|toward|under"
      + "|underneath|unlike|until|up|upon|versus|via|with|within|without",
    wordVerb: "accept|add|admire|admit|advise|agree|allow|answer|appear|apply|arrange|arrive|ask|attach|attend"
      + "|avoid|bake|balance|behave|belong|boil|borrow|bounce|build|calculate|call|carry|change|check|choose"
      + "|clean|close|collect|compare|connect|cook|copy|count|cover|create|cross|dance|decide|deliver"
      + "|describe|design|develop|draw|drive|earn|edit|enjoy|enter|explain|fetch|fill|find|fix|follow|gather"
      + "|grow|guide|help|hope|imagine|improve|include|invite|join|jump|keep|kick|know|laugh|learn|listen"
      + "|live|look|love|make|manage|measure|move|need|open|order|own|paint|pass|plan|play|prepare|print"
      + "|produce|protect|pull|push|reach|read|record|reply|report|return|run|save|search|send|serve|share"
      + "|shine|sing|smile|solve|sort|start|stay|study|support|talk|teach|test|thank|travel|try|turn|use"
      + "|visit|wait|walk|want|wash|watch|work|write",

    gitBranchNoun: "feature|fix|bug|hotfix|release|chore|refactor|docs|test|perf",
  };
  // The word lists are written as "|"-separated texts, split on first use: a text is far
  // cheaper to compile than an array literal of hundreds of strings, and every engine runs
  // this script while most use a few lists at most.
  Object.keys(en).forEach(function (k) {
    var text = en[k];
    if (typeof text !== "string") return;
    Object.defineProperty(en, k, {
      configurable: true, enumerable: true,
      get: function () {
        var list = text.split("|");
        Object.defineProperty(en, k, { value: list, writable: true, configurable: true, enumerable: true });
        return list;
      },
    });
  });
  faker.definitions = en;

  // ---- helpers ---------------------------------------------------------------------------
  function replaceSymbolWithNumber(str, symbol) {
    if (symbol === undefined) symbol = "#";
    var out = "";
    str = String(str === undefined ? "" : str);
    for (var i = 0; i < str.length; i++) {
      if (str.charAt(i) === symbol) out += rand(10);
      else if (str.charAt(i) === "!") out += rand(10, 2);
      else out += str.charAt(i);
    }
    return out;
  }
  var ALPHA = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  function replaceSymbols(str) {
    var out = "";
    str = String(str === undefined ? "" : str);
    for (var i = 0; i < str.length; i++) {
      var c = str.charAt(i);
      if (c === "#") out += rand(10);
      else if (c === "?") out += ALPHA.charAt(rand(26));
      else if (c === "*") out += rand(2) ? ALPHA.charAt(rand(26)) : String(rand(10));
      else out += c;
    }
    return out;
  }
  function shuffle(list) {
    if (list === undefined) return [];
    var a = list.slice();
    for (var i = a.length - 1; i > 0; --i) {
      var j = rand(i + 1);
      var t = a[i]; a[i] = a[j]; a[j] = t;
    }
    return a;
  }
  function capitalize(s) { return s.charAt(0).toUpperCase() + s.slice(1); }
  function slugify(s) {
    return String(s === undefined ? "" : s).replace(/ /g, "-").replace(/[^\w.\-]+/g, "");
  }
  function arrayElements(list, count) {
    list = list || ["a", "b", "c"];
    if (count === undefined) count = rand(list.length + 1, 1);
    return shuffle(list).slice(0, Math.min(count, list.length));
  }
  function mustache(str, data) {
    if (str === undefined) return "";
    return String(str).replace(/\{\{\s*([\w.]+)\s*\}\}/g, function (m, key) {
      var v = data[key];
      if (v === undefined) return m;
      return typeof v === "function" ? String(v()) : String(v);
    });
  }
  faker.helpers = {
    randomize: function (list) { list = list || ["a", "b", "c"]; return pick(list); },
    arrayElement: function (list) { list = list || ["a", "b", "c"]; return pick(list); },
    arrayElements: arrayElements,
    slugify: slugify,
    replaceSymbolWithNumber: replaceSymbolWithNumber,
    replaceSymbols: replaceSymbols,
    replaceCreditCardSymbols: function (str) {
      str = replaceSymbolWithNumber(replaceSymbols(str || "6453-####-####-####-###L"));
      var digits = str.replace(/\D/g, "").replace(/L$/, "").split("").map(Number);
      var sum = 0;
      for (var i = digits.length - 1, k = 0; i >= 0; --i, ++k) {
        var d = digits[i];
        if (k % 2 === 0) { d *= 2; if (d > 9) d -= 9; }
        sum += d;
      }
      return str.replace("L", String((10 - (sum % 10)) % 10));
    },
    repeatString: function (s, n) { var out = ""; for (var i = 0; i < (n || 0); i++) out += String(s); return out; },
    shuffle: shuffle,
    mustache: mustache,
    uniqueArray: function (source, length) {
      var set = {}, out = [], tries = 0;
      var gen = typeof source === "function" ? source : function () { return pick(source); };
      var max = typeof source === "function" ? Infinity : source.length;
      while (out.length < length && out.length < max && tries++ < length * 100) {
        var v = gen();
        if (!Object.prototype.hasOwnProperty.call(set, v)) { set[v] = true; out.push(v); }
      }
      return out;
    },
    maybe: function (fn, o) { o = o || {}; var p = o.probability === undefined ? 0.5 : o.probability; return gen.real() < p ? fn() : undefined; },
    objectKey: function (obj) { return pick(Object.keys(obj)); },
    objectValue: function (obj) { return obj[pick(Object.keys(obj))]; },
  };

  // ---- datatype and random ---------------------------------------------------------------
  function number(o) {
    o = opts(o, "max");
    var min = o.min === undefined ? 0 : o.min;
    var max = o.max === undefined ? 99999 : o.max;
    var precision = o.precision === undefined ? 1 : o.precision;
    if (max < min) throw new Error("Max " + max + " should be larger than min " + min + ".");
    // Whole steps of `precision` between min and max, both included.
    var steps = Math.floor((max - min) / precision);
    var v = min + rand(steps + 1) * precision;
    // Whole multiples stay exact: drop the binary rounding noise of min + k * precision.
    var digits = Math.max(decimals(precision), decimals(min));
    return digits > 0 ? Number(v.toFixed(Math.min(digits, 20))) : v;
  }
  function decimals(n) {
    var s = String(n), e = s.indexOf("e-");
    if (e >= 0) return parseInt(s.substring(e + 2), 10) + Math.max(0, s.substring(0, e).replace(/^[^.]*\.?/, "").length);
    var dot = s.indexOf(".");
    return dot < 0 ? 0 : s.length - dot - 1;
  }
  function uuid() {
    return "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, function (c) {
      var r = rand(16);
      return (c === "x" ? r : (r & 0x3) | 0x8).toString(16);
    });
  }
  function hexaDecimal(count) {
    if (count === undefined) count = 1;
    var out = "0x";
    for (var i = 0; i < count; i++) out += "0123456789abcdef".charAt(rand(16));
    return out;
  }
  faker.datatype = {
    number: number,
    float: function (o) {
      o = opts(o, "max");
      if (o.precision === undefined) o = { min: o.min, max: o.max, precision: 0.01 };
      return number(o);
    },
    boolean: function () { return rand(2) === 1; },
    uuid: uuid,
    hexaDecimal: hexaDecimal,
    string: function (length) {
      if (length === undefined) length = 10;
      var out = "";
      for (var i = 0; i < length; i++) out += String.fromCharCode(rand(127, 33));
      return out;
    },
    datetime: function (o) {
      o = opts(o, "max");
      var min = o.min === undefined ? Date.UTC(1990, 0, 1) : new Date(o.min).getTime();
      var max = o.max === undefined ? Date.UTC(2100, 0, 1) : new Date(o.max).getTime();
      return new Date(number({ min: min, max: max }));
    },
    json: function () {
      var out = {};
      ["foo", "bar", "bike", "a", "b", "name", "prop"].forEach(function (k) {
        out[k] = rand(2) ? faker.datatype.string() : number();
      });
      return JSON.stringify(out);
    },
    array: function (length) {
      if (length === undefined) length = 10;
      var out = [];
      for (var i = 0; i < length; i++) out.push(rand(2) ? faker.datatype.string() : number());
      return out;
    },
    bigInt: function (o) {
      o = opts(o, "max");
      var min = o.min === undefined ? 0 : Number(o.min);
      var max = o.max === undefined ? 999999999999999 : Number(o.max);
      return typeof BigInt === "function" ? BigInt(Math.floor(min + gen.real() * (max - min + 1))) : Math.floor(min + gen.real() * (max - min + 1));
    },
  };
  faker.random = {
    number: number,
    float: faker.datatype.float,
    boolean: faker.datatype.boolean,
    uuid: uuid,
    hexaDecimal: hexaDecimal,
    arrayElement: faker.helpers.arrayElement,
    arrayElements: arrayElements,
    objectElement: function (obj, field) {
      obj = obj || { foo: "bar", too: "car" };
      var key = pick(Object.keys(obj));
      return field === "key" ? key : obj[key];
    },
    word: function () {
      var kinds = [en.wordNoun, en.wordVerb, en.wordAdjective, en.wordAdverb, en.catchPhraseNoun, en.bsNoun];
      return pick(pick(kinds));
    },
    words: function (count) {
      if (count === undefined) count = rand(4, 1);
      var out = [];
      for (var i = 0; i < count; i++) out.push(faker.random.word());
      return out.join(" ");
    },
    alpha: function (o) {
      o = opts(o, "count");
      var count = o.count === undefined ? 1 : o.count;
      var out = "";
      for (var i = 0; i < count; i++) out += "abcdefghijklmnopqrstuvwxyz".charAt(rand(26));
      return o.upcase ? out.toUpperCase() : out;
    },
    alphaNumeric: function (count) {
      if (count === undefined) count = 1;
      var out = "";
      for (var i = 0; i < count; i++) out += "0123456789abcdefghijklmnopqrstuvwxyz".charAt(rand(36));
      return out;
    },
    numeric: function (count) {
      if (count === undefined) count = 1;
      var out = "";
      for (var i = 0; i < count; i++) out += String(i === 0 && count > 1 ? rand(10, 1) : rand(10));
      return out;
    },
    locale: function () { return "en"; },
  };

  // ---- name ------------------------------------------------------------------------------
  function firstName(gender) {
    if (gender === 0 || gender === "male") return pick(en.firstNameMale);
    if (gender === 1 || gender === "female") return pick(en.firstNameFemale);
    return rand(2) ? pick(en.firstNameMale) : pick(en.firstNameFemale);
  }
  faker.name = {
    firstName: firstName,
    lastName: function () { return pick(en.lastName); },
    middleName: function () { return pick(en.middleName); },
    findName: function (first, last, gender) {
      if (gender === undefined) gender = rand(2);
      first = first || firstName(gender);
      last = last || pick(en.lastName);
      switch (rand(8)) {
        case 0: return pick(gender === 0 ? en.prefixMale : en.prefixFemale) + " " + first + " " + last;
        case 1: return first + " " + last + " " + pick(en.suffix);
        default: return first + " " + last;
      }
    },
    fullName: function (o) { o = o || {}; return faker.name.findName(o.firstName, o.lastName, o.sex); },
    prefix: function (gender) {
      if (gender === 0 || gender === "male") return pick(en.prefixMale);
      if (gender === 1 || gender === "female") return pick(en.prefixFemale);
      return pick(en.prefixMale.concat(en.prefixFemale));
    },
    suffix: function () { return pick(en.suffix); },
    gender: function (binary) { return pick(binary ? en.binaryGender : en.gender); },
    jobDescriptor: function () { return pick(en.jobDescriptor); },
    jobArea: function () { return pick(en.jobArea); },
    jobType: function () { return pick(en.jobType); },
    jobTitle: function () { return pick(en.jobDescriptor) + " " + pick(en.jobArea) + " " + pick(en.jobType); },
    title: function () { return faker.name.jobTitle(); },
  };

  // ---- address ---------------------------------------------------------------------------
  function coordinate(max, min, precision) {
    precision = precision === undefined ? 4 : precision;
    var factor = Math.pow(10, precision);
    return (Math.floor(min * factor + gen.real() * (max - min) * factor) / factor).toFixed(precision);
  }
  faker.address = {
    zipCode: function (format) { return replaceSymbols(format || pick(en.postcode)); },
    zipCodeByState: function () { return replaceSymbols("#####"); },
    city: function () {
      switch (rand(4)) {
        case 0: return pick(en.cityPrefix) + " " + firstName() + pick(en.citySuffix);
        case 1: return pick(en.cityPrefix) + " " + firstName();
        case 2: return firstName() + pick(en.citySuffix);
        default: return pick(en.lastName) + pick(en.citySuffix);
      }
    },
    cityName: function () { return pick(en.cityName); },
    cityPrefix: function () { return pick(en.cityPrefix); },
    citySuffix: function () { return pick(en.citySuffix); },
    streetName: function () { return (rand(2) ? firstName() : pick(en.lastName)) + " " + pick(en.streetSuffix); },
    streetSuffix: function () { return pick(en.streetSuffix); },
    buildingNumber: function () { return replaceSymbolWithNumber(pick(en.buildingNumber)); },
    streetAddress: function (full) {
      var s = faker.address.buildingNumber() + " " + faker.address.streetName();
      return full ? s + " " + faker.address.secondaryAddress() : s;
    },
    secondaryAddress: function () { return replaceSymbolWithNumber(pick(en.secondaryAddress)); },
    county: function () { return pick(en.county); },
    country: function () { return pick(en.country); },
    countryCode: function (alphaCode) { return pick(alphaCode === "alpha-3" ? en.countryCodeAlpha3 : en.countryCode); },
    state: function () { return pick(en.state); },
    stateAbbr: function () { return pick(en.stateAbbr); },
    latitude: function (max, min, precision) {
      return coordinate(max === undefined ? 90 : max, min === undefined ? -90 : min, precision);
    },
    longitude: function (max, min, precision) {
      return coordinate(max === undefined ? 180 : max, min === undefined ? -180 : min, precision);
    },
    direction: function (abbr) { return pick(abbr ? en.directionAbbr : en.direction); },
    cardinalDirection: function (abbr) { return pick((abbr ? en.directionAbbr : en.direction).slice(0, 4)); },
    ordinalDirection: function (abbr) { return pick((abbr ? en.directionAbbr : en.direction).slice(4)); },
    nearbyGPSCoordinate: function (coords, radius) {
      if (!coords) return [faker.address.latitude(), faker.address.longitude()];
      radius = radius === undefined ? 10 : radius;
      var d = radius / 111.0;
      return [(Number(coords[0]) + (gen.real() * 2 - 1) * d).toFixed(4), (Number(coords[1]) + (gen.real() * 2 - 1) * d).toFixed(4)];
    },
    timeZone: function () { return pick(en.timeZone); },
  };

  // ---- company, commerce -----------------------------------------------------------------
  faker.company = {
    suffixes: function () { return en.companySuffix.slice(); },
    companySuffix: function () { return pick(en.companySuffix); },
    companyName: function (format) {
      if (format === undefined) format = rand(3);
      switch (format) {
        case 0: return pick(en.lastName) + " " + pick(en.companySuffix);
        case 1: return pick(en.lastName) + "-" + pick(en.lastName);
        default: return pick(en.lastName) + ", " + pick(en.lastName) + " and " + pick(en.lastName);
      }
    },
    catchPhrase: function () {
      return pick(en.catchPhraseAdjective) + " " + pick(en.catchPhraseDescriptor) + " " + pick(en.catchPhraseNoun);
    },
    catchPhraseAdjective: function () { return pick(en.catchPhraseAdjective); },
    catchPhraseDescriptor: function () { return pick(en.catchPhraseDescriptor); },
    catchPhraseNoun: function () { return pick(en.catchPhraseNoun); },
    bs: function () { return pick(en.bsVerb) + " " + pick(en.bsAdjective) + " " + pick(en.bsNoun); },
    bsAdjective: function () { return pick(en.bsAdjective); },
    bsBuzz: function () { return pick(en.bsVerb); },
    bsNoun: function () { return pick(en.bsNoun); },
  };
  function price(min, max, dec, symbol) {
    min = min === undefined ? 1 : min;
    max = max === undefined ? 1000 : max;
    dec = dec === undefined ? 2 : dec;
    symbol = symbol === undefined ? "" : symbol;
    if (min < 0 || max < 0) return symbol + "0.00";
    var v = number({ min: min, max: max, precision: Math.pow(10, -dec) });
    return symbol + v.toFixed(dec);
  }
  faker.commerce = {
    color: function () { return pick(en.color); },
    department: function () { return pick(en.department); },
    productName: function () { return pick(en.productAdjective) + " " + pick(en.productMaterial) + " " + pick(en.product); },
    price: price,
    productAdjective: function () { return pick(en.productAdjective); },
    productMaterial: function () { return pick(en.productMaterial); },
    product: function () { return pick(en.product); },
    productDescription: function () { return pick(en.productDescription); },
  };

  // ---- database, finance -----------------------------------------------------------------
  faker.database = {
    column: function () { return pick(en.databaseColumn); },
    type: function () { return pick(en.databaseType); },
    collation: function () { return pick(en.databaseCollation); },
    engine: function () { return pick(en.databaseEngine); },
  };
  function digits(n) { var out = ""; for (var i = 0; i < n; i++) out += rand(10); return out; }
  faker.finance = {
    account: function (length) { return digits(length || 8); },
    accountName: function () { return pick(en.accountType) + " Account"; },
    routingNumber: function () {
      var d = digits(8).split("").map(Number);
      var sum = 3 * (d[0] + d[3] + d[6]) + 7 * (d[1] + d[4] + d[7]) + (d[2] + d[5]);
      return d.join("") + String((10 - (sum % 10)) % 10);
    },
    mask: function (length, parens, ellipsis) {
      length = length || 4;
      parens = parens === undefined ? true : parens;
      ellipsis = ellipsis === undefined ? true : ellipsis;
      var s = (ellipsis ? "..." : "") + digits(length);
      return parens ? "(" + s + ")" : s;
    },
    amount: function (min, max, dec, symbol) { return price(min === undefined ? 0 : min, max, dec, symbol); },
    transactionType: function () { return pick(en.transactionType); },
    currencyCode: function () { return pick(en.currency)[1]; },
    currencyName: function () { return pick(en.currency)[0]; },
    currencySymbol: function () { return pick(en.currency)[2]; },
    bitcoinAddress: function () {
      var chars = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
      var out = rand(2) ? "1" : "3";
      for (var i = 0, n = rand(35, 25); i < n; i++) out += chars.charAt(rand(chars.length));
      return out;
    },
    creditCardNumber: function () { return faker.helpers.replaceCreditCardSymbols("4###-####-####-###L"); },
    creditCardCVV: function () { return digits(3); },
    iban: function () { return "GB" + digits(2) + faker.random.alpha({ count: 4, upcase: true }) + digits(14); },
    bic: function () { return faker.random.alpha({ count: 4, upcase: true }) + pick(en.countryCode) + faker.random.alpha({ count: 2, upcase: true }); },
    transactionDescription: function () {
      return faker.finance.transactionType() + " transaction at " + faker.company.companyName() + " using card ending with ***" +
        digits(4) + " for " + faker.finance.currencyCode() + " " + faker.finance.amount() + " in account ***" + digits(8);
    },
  };

  // ---- date, time ------------------------------------------------------------------------
  var DAY = 24 * 3600 * 1000, YEAR = 365 * DAY;
  faker.date = {
    past: function (years, ref) {
      var base = refOf(ref), span = (years === undefined || years <= 0 ? 1 : years) * YEAR;
      return new Date(base - rand(span, 1000));
    },
    future: function (years, ref) {
      var base = refOf(ref), span = (years === undefined || years <= 0 ? 1 : years) * YEAR;
      return new Date(base + rand(span, 1000));
    },
    recent: function (days, ref) {
      var base = refOf(ref), span = (days === undefined || days <= 0 ? 1 : days) * DAY;
      return new Date(base - rand(span, 1000));
    },
    soon: function (days, ref) {
      var base = refOf(ref), span = (days === undefined || days <= 0 ? 1 : days) * DAY;
      return new Date(base + rand(span, 1000));
    },
    between: function (from, to) {
      var a = refOf(from), b = refOf(to);
      return new Date(a + Math.floor(gen.real() * (b - a)));
    },
    betweens: function (from, to, num) {
      var out = [];
      for (var i = 0; i < (num === undefined ? 3 : num); i++) out.push(faker.date.between(from, to));
      return out.sort(function (x, y) { return x.getTime() - y.getTime(); });
    },
    birthdate: function () { return faker.date.past(60, refDate - 18 * YEAR); },
    month: function (o) { o = o || {}; return pick(o.abbr ? en.monthAbbr : en.month); },
    weekday: function (o) { o = o || {}; return pick(o.abbr ? en.weekdayAbbr : en.weekday); },
  };
  faker.time = {
    recent: function (format) {
      var d = new Date(refDate);
      if (format === "abbr") return d.toISOString().substring(11, 19);
      if (format === "wide") return d.toUTCString();
      if (format === "unix") return d.getTime();
      return d.getTime();
    },
  };

  // ---- git, hacker -----------------------------------------------------------------------
  function sha(n) { var out = ""; for (var i = 0; i < n; i++) out += "0123456789abcdef".charAt(rand(16)); return out; }
  faker.hacker = {
    abbreviation: function () { return pick(en.hackerAbbreviation); },
    adjective: function () { return pick(en.hackerAdjective); },
    noun: function () { return pick(en.hackerNoun); },
    verb: function () { return pick(en.hackerVerb); },
    ingverb: function () { return pick(en.hackerIngverb); },
    phrase: function () {
      return capitalize(mustache(pick(en.hackerPhrase), {
        abbreviation: faker.hacker.abbreviation, adjective: faker.hacker.adjective, ingverb: faker.hacker.ingverb,
        noun: faker.hacker.noun, verb: faker.hacker.verb,
      }));
    },
  };
  faker.git = {
    branch: function () { return pick(en.gitBranchNoun) + "-" + pick(en.wordVerb) + "-" + pick(en.wordNoun); },
    commitMessage: function () { return capitalize(faker.hacker.verb()) + " " + faker.hacker.adjective() + " " + faker.hacker.noun(); },
    commitSha: function () { return sha(40); },
    shortSha: function () { return sha(7); },
    commitEntry: function () {
      return "commit " + sha(40) + "\nAuthor: " + faker.name.firstName() + " " + faker.name.lastName() + " <" +
        faker.internet.email() + ">\nDate: " + faker.date.recent().toUTCString() + "\n\n    " + faker.git.commitMessage() + "\n";
    },
  };

  // ---- internet, image -------------------------------------------------------------------
  function ascii(s) { return String(s).normalize("NFKD").replace(/[^\x00-\x7f]/g, ""); }
  function userName(first, last) {
    first = ascii(first || firstName());
    last = ascii(last || pick(en.lastName));
    var out;
    switch (rand(3)) {
      case 0: out = first + rand(100); break;
      case 1: out = first + pick([".", "_"]) + last; break;
      default: out = first + pick([".", "_"]) + last + rand(100); break;
    }
    return out.replace(/'/g, "").replace(/ /g, "");
  }
  function domainWord() { return slugify(ascii(pick(en.lastName))).toLowerCase(); }
  faker.internet = {
    avatar: function () { return "https://avatars.example.com/" + rand(1250) + ".jpg"; },
    email: function (first, last, provider) {
      return slugify(userName(first, last)) + "@" + (provider || pick(en.freeEmail));
    },
    exampleEmail: function (first, last) { return faker.internet.email(first, last, pick(en.exampleEmail)); },
    userName: userName,
    protocol: function () { return pick(en.protocol); },
    httpMethod: function () { return pick(en.httpMethod); },
    url: function () { return faker.internet.protocol() + "://" + faker.internet.domainName(); },
    domainName: function () { return domainWord() + "." + pick(en.domainSuffix); },
    domainSuffix: function () { return pick(en.domainSuffix); },
    domainWord: domainWord,
    ip: function () { return [rand(256), rand(256), rand(256), rand(256)].join("."); },
    ipv4: function () { return faker.internet.ip(); },
    ipv6: function () {
      var parts = [];
      for (var i = 0; i < 8; i++) parts.push(sha(4));
      return parts.join(":");
    },
    port: function () { return rand(65536); },
    userAgent: function () { return pick(en.userAgent); },
    color: function (r, g, b) {
      function c(base) { return Math.floor((rand(256) + (base || 0)) / 2).toString(16).padStart(2, "0"); }
      return "#" + c(r) + c(g) + c(b);
    },
    mac: function (sep) {
      sep = sep === undefined ? ":" : sep;
      var parts = [];
      for (var i = 0; i < 6; i++) parts.push(sha(2));
      return parts.join(sep);
    },
    password: function (len, memorable, pattern, prefix) {
      len = len || 15;
      pattern = pattern || /\w/;
      prefix = prefix || "";
      var out = prefix, tries = 0;
      while (out.length < len && tries++ < len * 1000) {
        var ch = String.fromCharCode(rand(123, 33));
        if (pattern.test(ch)) out += ch;
      }
      return out;
    },
  };
  faker.image = {
    imageUrl: function (w, h, category) {
      var url = "https://images.example.com/" + (w || 640) + "/" + (h || 480);
      return category ? url + "/" + category : url;
    },
    image: function (w, h) { return faker.image.imageUrl(w, h); },
    avatar: function () { return faker.internet.avatar(); },
    dataUri: function (w, h) {
      w = w || 640; h = h || 480;
      var svg = '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" baseProfile="full" width="' + w + '" height="' + h +
        '"><rect width="100%" height="100%" fill="grey"/><text x="' + w / 2 + '" y="' + h / 2 +
        '" font-size="20" alignment-baseline="middle" text-anchor="middle" fill="white">' + w + "x" + h + "</text></svg>";
      return "data:image/svg+xml;charset=UTF-8," + encodeURIComponent(svg);
    },
  };

  // ---- lorem, word -----------------------------------------------------------------------
  function loremWord(length) {
    var list = en.loremWords;
    if (length) {
      var fitting = list.filter(function (w) { return w.length === length; });
      if (fitting.length) list = fitting;
    }
    return pick(list);
  }
  faker.lorem = {
    word: loremWord,
    words: function (num) {
      if (num === undefined) num = 3;
      var out = [];
      for (var i = 0; i < num; i++) out.push(loremWord());
      return out.join(" ");
    },
    sentence: function (wordCount) {
      if (wordCount === undefined) wordCount = rand(10, 3);
      return capitalize(faker.lorem.words(wordCount)) + ".";
    },
    slug: function (wordCount) { return slugify(faker.lorem.words(wordCount)); },
    sentences: function (count, separator) {
      if (count === undefined) count = rand(6, 2);
      if (separator === undefined) separator = " ";
      var out = [];
      for (var i = 0; i < count; i++) out.push(faker.lorem.sentence());
      return out.join(separator);
    },
    paragraph: function (sentenceCount) {
      if (sentenceCount === undefined) sentenceCount = 3;
      return faker.lorem.sentences(sentenceCount + rand(4));
    },
    paragraphs: function (count, separator) {
      if (count === undefined) count = 3;
      if (separator === undefined) separator = "\n \r";
      var out = [];
      for (var i = 0; i < count; i++) out.push(faker.lorem.paragraph());
      return out.join(separator);
    },
    text: function () {
      var kinds = ["word", "words", "sentence", "sentences", "paragraph", "paragraphs", "lines"];
      return faker.lorem[pick(kinds)]();
    },
    lines: function (lineCount) {
      if (lineCount === undefined) lineCount = rand(6, 1);
      return faker.lorem.sentences(lineCount, "\n");
    },
  };
  faker.word = {
    adjective: function () { return pick(en.wordAdjective); },
    adverb: function () { return pick(en.wordAdverb); },
    conjunction: function () { return pick(en.wordConjunction); },
    interjection: function () { return pick(en.wordInterjection); },
    noun: function () { return pick(en.wordNoun); },
    preposition: function () { return pick(en.wordPreposition); },
    verb: function () { return pick(en.wordVerb); },
  };

  // ---- phone, system, vehicle, animal, music ---------------------------------------------
  faker.phone = {
    phoneNumber: function (format) { return replaceSymbolWithNumber(format || pick(en.phoneFormats)); },
    phoneNumberFormat: function (index) { return replaceSymbolWithNumber(en.phoneFormats[index || 0]); },
    phoneFormats: function () { return pick(en.phoneFormats); },
  };
  var mimeKeys = Object.keys(en.mimeTypes);
  faker.system = {
    fileName: function () { return faker.lorem.words(2).replace(/ /g, "_").toLowerCase() + "." + faker.system.fileExt(); },
    commonFileName: function (ext) {
      return faker.lorem.words(2).replace(/ /g, "_").toLowerCase() + "." + (ext || faker.system.commonFileExt());
    },
    mimeType: function () { return pick(mimeKeys); },
    commonFileType: function () { return pick(en.commonFileTypes); },
    commonFileExt: function () { return pick(en.commonFileExts); },
    fileType: function () { return pick(mimeKeys).split("/")[0]; },
    fileExt: function (mime) {
      if (mime && en.mimeTypes[mime]) return en.mimeTypes[mime][0];
      return pick(en.mimeTypes[pick(mimeKeys)]);
    },
    directoryPath: function () { return pick(en.directoryPaths); },
    filePath: function () { return faker.system.directoryPath() + "/" + faker.system.fileName(); },
    semver: function () { return [rand(10), rand(10), rand(10)].join("."); },
  };
  faker.vehicle = {
    vehicle: function () { return pick(en.vehicleManufacturer) + " " + pick(en.vehicleModel); },
    manufacturer: function () { return pick(en.vehicleManufacturer); },
    model: function () { return pick(en.vehicleModel); },
    type: function () { return pick(en.vehicleType); },
    fuel: function () { return pick(en.vehicleFuel); },
    vin: function () {
      var chars = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789", out = "";
      for (var i = 0; i < 10; i++) out += chars.charAt(rand(chars.length));
      return out + faker.random.alpha({ count: 1, upcase: true }).replace(/[IOQ]/, "A") + digits(6);
    },
    color: function () { return pick(en.color); },
    vrm: function () { return faker.random.alpha({ count: 2, upcase: true }) + digits(2) + faker.random.alpha({ count: 3, upcase: true }); },
  };
  faker.animal = {
    dog: function () { return pick(en.animalDog); },
    cat: function () { return pick(en.animalCat); },
    type: function () { return pick(en.animalType); },
  };
  faker.music = { genre: function () { return pick(en.musicGenre); } };

  // ---- fake, unique ----------------------------------------------------------------------
  faker.fake = function (str) {
    if (typeof str !== "string" || str.length === 0) throw new Error("string parameter is required!");
    return str.replace(/\{\{\s*([a-zA-Z]+)\.([a-zA-Z]+)(?:\((.*?)\))?\s*\}\}/g, function (m, module, method, args) {
      var mod = faker[module];
      if (!mod || typeof mod[method] !== "function") throw new Error("Invalid method: " + module + "." + method);
      var params = [];
      if (args !== undefined && args !== "") {
        try {
          params = [JSON.parse(args)];
        } catch (e) {
          params = [args];
        }
      }
      return String(mod[method].apply(mod, params));
    });
  };
  var uniqueSeen = {};
  faker.unique = function (method, args, o) {
    o = o || {};
    var tries = o.maxRetries === undefined ? 50 : o.maxRetries;
    var exclude = [].concat(o.exclude || []);
    for (var i = 0; i <= tries; i++) {
      var v = method.apply(null, args || []);
      var key = typeof v + ":" + String(v);
      if (!uniqueSeen[key] && exclude.indexOf(v) < 0) { uniqueSeen[key] = true; return v; }
    }
    throw new Error("Exceeded maxRetries: " + tries + " for a unique value");
  };
  faker.unique.clear = function () { uniqueSeen = {}; };

  faker.setLocale = function (l) {
    if (l !== "en") throw new Error("faker: only the \"en\" locale is bundled");
    faker.locale = l;
  };
  return faker;
})();
