<?php

// Call harness of `make sdk-check TARGET=php`: drives one generated SDK through the calls of a
// plan against the scripted fake server at FAKE_URL (support/testing/scripted_server.h), and
// checks what the server saw and what the SDK gave.
//
//     FAKE_URL=... php harness.php <sdk folder> <plan.json>
//
// A plan has the form of the Python harness's (bench/sdk_check/python/harness.py), read the PHP
// way: "args" are the method's named arguments as one object, each converted to the type the
// parameter declares (models, enums and unions through their fromJson, {"$date": text} to a
// \DateTimeImmutable, {"$bytes": text} to a string, {"$url": path} to that path on the fake
// server); keys match the parameter names with case and separators ignored. "expect" holds
// "requests", "result", "dates", "error" ({"status", "typed"}), "pages" and "refused".
// Prints one line per call, "call <name>: ok", "call <name>: FAIL <reason>" or "call <name>: absent",
// then "calls=C calls_ok=K"; exits 0 whether or not calls failed (the driver counts them).

declare(strict_types=1);

$root = $argv[1] ?? '';
$base = getenv('FAKE_URL') ?: '';
if ($root === '' || $base === '' || !isset($argv[2])) {
    fwrite(STDERR, "usage: FAKE_URL=... php harness.php <sdk folder> <plan.json>\n");
    exit(2);
}
$composer = json_decode((string) file_get_contents($root . '/composer.json'), true, 512, JSON_THROW_ON_ERROR);
$prefixes = $composer['autoload']['psr-4'];
foreach (['/usr/share/php/GuzzleHttp/autoload.php', '/usr/share/php/GuzzleHttp/Psr7/autoload.php',
    '/usr/share/php/GuzzleHttp/Promise/autoload.php', '/usr/share/php/Psr/Http/Message/autoload.php',
    '/usr/share/php/Psr/Http/Client/autoload.php'] as $file) {
    if (is_file($file)) {
        require_once $file;
    }
}
spl_autoload_register(static function (string $class) use ($root, $prefixes): void {
    foreach ($prefixes as $prefix => $dir) {
        if (str_starts_with($class, $prefix)) {
            $file = $root . '/' . rtrim($dir, '/') . '/' . str_replace('\\', '/', substr($class, strlen($prefix))) . '.php';
            if (is_file($file)) {
                require_once $file;
            }
        }
    }
});
$ns = rtrim((string) array_key_first($prefixes), '\\');

function squash(string $s): string
{
    return preg_replace('/[^a-z0-9]/', '', strtolower($s)) ?? '';
}

function control(string $base, string $path, mixed $body = null): mixed
{
    $ctx = stream_context_create(['http' => [
        'method' => $body === null ? 'GET' : 'POST',
        'header' => "Content-Type: application/json\r\n",
        'content' => $body === null ? '' : json_encode($body),
        'timeout' => 30,
    ]]);
    $text = file_get_contents($base . $path, false, $ctx);
    return json_decode((string) $text, true);
}

/** The SDK class: the class of src/ with a static builder(). */
function sdkClass(string $root, string $ns): ?string
{
    foreach (glob($root . '/src/*.php') ?: [] as $f) {
        $class = $ns . '\\' . basename($f, '.php');
        if (class_exists($class) && method_exists($class, 'builder') && !str_ends_with($class, 'Builder')) {
            return $class;
        }
    }
    return null;
}

/** The public methods of an SDK object and its groups, breadth first: [object, method]. */
function members(object $sdk): array
{
    $out = [];
    $level = [$sdk];
    $seen = [];
    for ($depth = 0; $depth < 5 && $level !== []; $depth++) {
        $next = [];
        foreach ($level as $o) {
            if (isset($seen[spl_object_id($o)])) {
                continue;
            }
            $seen[spl_object_id($o)] = true;
            $r = new ReflectionObject($o);
            foreach ($r->getMethods(ReflectionMethod::IS_PUBLIC) as $m) {
                if (!$m->isStatic() && !str_starts_with($m->getName(), '__') && $m->getName() !== 'toJson') {
                    $out[] = [$o, $m];
                }
            }
            foreach ($r->getProperties(ReflectionProperty::IS_PUBLIC) as $p) {
                $v = $p->getValue($o);
                if (is_object($v)) {
                    $next[] = $v;
                }
            }
        }
        $level = $next;
    }
    return $out;
}

function findMethod(object $sdk, mixed $operation, string $suffix = ''): ?array
{
    foreach (is_array($operation) ? $operation : [$operation] as $candidate) {
        $want = squash((string) $candidate) . $suffix;
        foreach (members($sdk) as [$o, $m]) {
            if (squash($m->getName()) === $want) {
                return [$o, $m];
            }
        }
    }
    return null;
}

/** A plan value as JSON for a model's fromJson ({"$url": p} the fake server's URL, {"$date": t} its text). */
function asJson(mixed $v, string $base): mixed
{
    if ($v instanceof stdClass) {
        $vars = get_object_vars($v);
        if (count($vars) === 1 && isset($vars['$url'])) {
            return $base . $vars['$url'];
        }
        if (count($vars) === 1 && isset($vars['$date'])) {
            return $vars['$date'];
        }
        $out = new stdClass();
        foreach ($vars as $k => $x) {
            $out->{$k} = asJson($x, $base);
        }
        return $out;
    }
    if (is_array($v)) {
        return array_map(static fn ($x) => asJson($x, $base), $v);
    }
    return $v;
}

function toArray(mixed $v): mixed
{
    return json_decode(json_encode($v, JSON_PRESERVE_ZERO_FRACTION), true);
}

/** A plan value converted to a declared type. */
function convert(?ReflectionType $type, mixed $value, string $base): mixed
{
    if ($value instanceof stdClass) {
        $vars = get_object_vars($value);
        if (count($vars) === 1 && isset($vars['$url'])) {
            return $base . $vars['$url'];
        }
        if (count($vars) === 1 && isset($vars['$bytes'])) {
            return (string) $vars['$bytes'];
        }
        if (count($vars) === 1 && isset($vars['$date'])) {
            return new DateTimeImmutable($vars['$date']);
        }
    }
    if ($value === null) {
        return null;
    }
    $names = [];
    if ($type instanceof ReflectionNamedType) {
        $names = [$type->getName()];
    } elseif ($type instanceof ReflectionUnionType) {
        foreach ($type->getTypes() as $t) {
            $names[] = $t->getName();
        }
    }
    $problems = [];
    foreach ($names as $name) {
        if ($name === 'null' || str_ends_with($name, '\\Absent')) {
            continue;
        }
        try {
            switch ($name) {
                case 'mixed': return $value;
                case 'string': if (is_string($value)) { return $value; } break;
                case 'int': if (is_int($value)) { return $value; } break;
                case 'float': if (is_int($value) || is_float($value)) { return (float) $value; } break;
                case 'bool': if (is_bool($value)) { return $value; } break;
                case 'array': if (is_array($value) || $value instanceof stdClass) { return toArray(asJson($value, $base)); } break;
                case 'DateTimeImmutable': return new DateTimeImmutable((string) $value);
                default:
                    if (method_exists($name, 'fromJson')) {
                        return $name::fromJson(asJson($value, $base));
                    }
            }
        } catch (Throwable $e) {
            $problems[] = $e->getMessage();
            continue;
        }
        $problems[] = 'not a ' . $name;
    }
    if ($names === []) {
        return $value;
    }
    throw new RuntimeException(json_encode($value) . ' fits none of ' . implode('|', $names) . ': ' . implode('; ', $problems));
}

function namedArgs(ReflectionMethod $m, mixed $args, string $base): array
{
    $given = is_array($args) ? ($args[0] ?? new stdClass()) : ($args ?? new stdClass());
    if (!($given instanceof stdClass)) {
        // A value of its own: the method's first parameter (a body, a stream).
        $p = $m->getParameters()[0] ?? null;
        return $p === null ? [] : [$p->getName() => convert($p->getType(), $given, $base)];
    }
    $given = get_object_vars($given);
    $params = [];
    foreach ($m->getParameters() as $p) {
        $params[squash($p->getName())] = $p;
    }
    $takes = array_values(array_filter(array_map(static fn ($p) => $p->getName(), $m->getParameters()), static fn ($n) => $n !== 'options' && $n !== 'security'));
    if ($takes === ['request'] && !array_key_exists('request', $given)) {
        $p = $m->getParameters()[0];
        return ['request' => convert($p->getType(), json_decode(json_encode((object) $given)), $base)];
    }
    $out = [];
    foreach ($given as $k => $v) {
        $p = $params[squash((string) $k)] ?? $params[squash((string) $k) . 'param'] ?? null;
        if ($p === null) {
            throw new RuntimeException('the method takes no argument ' . $k . ' (it takes ' . implode(', ', array_keys($params)) . ')');
        }
        $out[$p->getName()] = convert($p->getType(), $v, $base);
    }
    return $out;
}

function plain(mixed $v): mixed
{
    if ($v instanceof \Psr\Http\Message\StreamInterface) {
        return json_decode((string) $v, true);
    }
    $encoded = $v;
    if (is_object($v) && method_exists($v, 'toJson')) {
        $encoded = $v->toJson();
    } elseif (is_array($v)) {
        return array_map('plain', $v);
    } elseif ($v instanceof DateTimeInterface) {
        return $v->format(DATE_ATOM);
    } elseif ($v instanceof BackedEnum) {
        return $v->value;
    }
    return toArray(encodeDeep($encoded));
}

function encodeDeep(mixed $v): mixed
{
    if (is_object($v) && method_exists($v, 'toJson')) {
        return encodeDeep($v->toJson());
    }
    if ($v instanceof stdClass) {
        $out = new stdClass();
        foreach (get_object_vars($v) as $k => $x) {
            $out->{$k} = encodeDeep($x);
        }
        return $out;
    }
    if (is_array($v)) {
        return array_map('encodeDeep', $v);
    }
    return $v;
}

function isSubset(mixed $want, mixed $have): bool
{
    if (!is_array($want)) {
        return $want === $have || ((is_int($have) || is_float($have)) && (string) $have === (string) $want) || ((is_int($want) || is_float($want)) && (is_int($have) || is_float($have)) && $want == $have);
    }
    if (array_is_list($want)) {
        if (!is_array($have) || count($have) < count($want)) {
            return false;
        }
        foreach ($want as $i => $w) {
            if (!array_key_exists($i, $have) || !isSubset($w, $have[$i])) {
                return false;
            }
        }
        return true;
    }
    if (!is_array($have)) {
        return false;
    }
    foreach ($want as $k => $w) {
        if (!array_key_exists($k, $have) || !isSubset($w, $have[$k])) {
            return false;
        }
    }
    return true;
}

function holdsSomewhere(mixed $want, mixed $have, int $depth = 0): bool
{
    if (isSubset($want, $have)) {
        return true;
    }
    if ($depth > 3 || !is_array($have)) {
        return false;
    }
    foreach ($have as $v) {
        if (holdsSomewhere($want, $v, $depth + 1)) {
            return true;
        }
    }
    return false;
}

function findKey(mixed $have, string $key, int $depth = 0): mixed
{
    if ($depth > 5) {
        return null;
    }
    if (is_object($have) && !($have instanceof DateTimeInterface)) {
        foreach (get_object_vars($have) as $k => $v) {
            if (squash((string) $k) === squash($key)) {
                return $v;
            }
        }
        $have = get_object_vars($have);
    }
    if (is_array($have)) {
        if (array_key_exists($key, $have)) {
            return $have[$key];
        }
        foreach ($have as $v) {
            $found = findKey($v, $key, $depth + 1);
            if ($found !== null) {
                return $found;
            }
        }
    }
    return null;
}

/** @return array<string, array<int, string>> */
function parseQuery(string $q): array
{
    $out = [];
    foreach ($q === '' ? [] : explode('&', $q) as $pair) {
        $kv = explode('=', $pair, 2);
        $out[urldecode($kv[0])][] = urldecode($kv[1] ?? '');
    }
    return $out;
}

function checkRequest(array $want, ?array $got, int $i): ?string
{
    $where = 'request ' . ($i + 1);
    if ($got === null) {
        return $where . ': not sent';
    }
    $target = (string) $got['target'];
    $qpos = strpos($target, '?');
    $path = $qpos === false ? $target : substr($target, 0, $qpos);
    $rawQuery = $qpos === false ? '' : substr($target, $qpos + 1);
    $query = parseQuery($rawQuery);
    if (isset($want['method']) && strtoupper($want['method']) !== $got['method']) {
        return "$where: method {$got['method']}, want {$want['method']}";
    }
    if (isset($want['path']) && $want['path'] !== rawurldecode($path) && $want['path'] !== $path) {
        return "$where: path $path, want {$want['path']}";
    }
    foreach ($want['query'] ?? [] as $name => $value) {
        $have = $query[$name] ?? [];
        $expected = is_array($value) ? array_map(static fn ($v) => is_bool($v) ? ($v ? 'true' : 'false') : (string) $v, $value) : ($value === null ? [] : [is_bool($value) ? ($value ? 'true' : 'false') : (string) $value]);
        if ($have !== $expected) {
            return "$where: query $name=" . json_encode($have) . ', want ' . json_encode($expected) . " ($target)";
        }
    }
    if (array_key_exists('rawQuery', $want) && $rawQuery !== $want['rawQuery']) {
        return "$where: query ?$rawQuery, want ?{$want['rawQuery']}";
    }
    $headers = $got['headers'] ?? [];
    foreach ($want['headers'] ?? [] as $name => $value) {
        $have = $headers[$name] ?? null;
        if ($have === null) {
            foreach ($headers as $k => $v) {
                if (strcasecmp((string) $k, (string) $name) === 0) {
                    $have = $v;
                }
            }
        }
        if (is_array($have)) {
            $have = implode(', ', $have);
        }
        if ($value === null) {
            $bad = $have !== null;
        } elseif (is_string($value) && str_starts_with($value, '~')) {
            $bad = preg_match('/' . str_replace('/', '\/', substr($value, 1)) . '/', (string) $have) !== 1;
        } else {
            $bad = $have !== $value;
        }
        if ($bad) {
            return "$where: header $name=" . var_export($have, true) . ', want ' . var_export($value, true);
        }
    }
    if (array_key_exists('json', $want)) {
        $parsed = json_decode((string) ($got['body'] ?? ''), true);
        if ($parsed === null && trim((string) ($got['body'] ?? '')) !== 'null') {
            return "$where: body is not JSON: " . substr((string) ($got['body'] ?? ''), 0, 200);
        }
        if (!isSubset($want['json'], $parsed)) {
            return "$where: body " . substr((string) $got['body'], 0, 300) . ', want ' . json_encode($want['json']);
        }
    }
    $raw = (string) ($got['body'] ?? '');
    foreach ($got['parts'] ?? [] as $p) {
        $raw .= "\n" . ($p['name'] ?? '') . ' ' . ($p['fileName'] ?? '') . ' ' . ($p['content'] ?? '');
    }
    foreach ($want['bodyIncludes'] ?? [] as $text) {
        if (!str_contains($raw, $text)) {
            return "$where: body lacks " . var_export($text, true);
        }
    }
    return null;
}

function runCall(stdClass $call, stdClass $plan, string $sdkClass, string $base, string $ns): ?string
{
    $expect = toArray($call->expect ?? new stdClass()) ?? [];
    $exception = $ns . '\\Utils\\SDKException';
    if (array_key_exists('refused', $expect)) {
        $sdk = $sdkClass::builder()->setServerURL($base)->build();
        $found = findMethod($sdk, $call->operation) ?? findMethod($sdk, $call->operation, 'pages');
        return $found !== null ? 'the SDK has a method for the operation the plan expects refused' : 'absent';
    }
    if (($call->server ?? '') === 'dead') {
        $sdk = $sdkClass::builder()->setServerURL('http://127.0.0.1:9')->build();
        $found = findMethod($sdk, $call->operation);
        if ($found === null) {
            return 'no method for operation ' . json_encode($call->operation);
        }
        $limit = $expect['failsWithinMs'] ?? 5000;
        $started = microtime(true);
        try {
            $found[1]->invokeArgs($found[0], namedArgs($found[1], $call->args ?? null, $base));
        } catch (Throwable $e) {
            $ms = (microtime(true) - $started) * 1000;
            if ($e instanceof $exception && $e->statusCode !== 0) {
                return 'an SDKException of status ' . $e->statusCode . ' from a dead server';
            }
            return $ms > $limit ? sprintf('failed after %.0f ms, want within %d ms', $ms, $limit) : null;
        }
        return 'no error from a dead server';
    }
    control($base, '/__reset', new stdClass());
    control($base, '/__script', $call->replies ?? []);
    $sdk = $sdkClass::builder()->setServerURL($base . ($plan->basePath ?? ''))->build();
    $found = null;
    if (array_key_exists('pages', $expect)) {
        $found = findMethod($sdk, $call->operation, 'pages');
    }
    $found ??= findMethod($sdk, $call->operation);
    if ($found === null) {
        return 'no method for operation ' . json_encode($call->operation);
    }
    $result = null;
    $error = null;
    try {
        $result = $found[1]->invokeArgs($found[0], namedArgs($found[1], $call->args ?? null, $base));
        if (array_key_exists('pages', $expect)) {
            $pages = 0;
            foreach ($result as $_) {
                $pages++;
                if ($pages > $expect['pages'] + 5) {
                    break;
                }
            }
            if ($pages !== $expect['pages']) {
                return "$pages pages, want {$expect['pages']}";
            }
        }
    } catch (Throwable $e) {
        $error = $e;
    }
    $requests = control($base, '/__requests') ?? [];
    if (array_key_exists('error', $expect)) {
        if ($error === null) {
            return 'no error, want status ' . $expect['error']['status'];
        }
        if (!($error instanceof $exception)) {
            return 'error ' . get_class($error) . ': ' . $error->getMessage() . ', want an SDKException';
        }
        if ($error->statusCode !== $expect['error']['status']) {
            return 'error status ' . $error->statusCode . ', want ' . $expect['error']['status'];
        }
        if (($expect['error']['typed'] ?? false) && get_class($error) === $exception) {
            return 'a plain SDKException, want a typed error';
        }
    } elseif ($error !== null) {
        return 'threw ' . get_class($error) . ': ' . $error->getMessage();
    }
    $wanted = $expect['requests'] ?? null;
    if ($wanted !== null && count($requests) !== count($wanted)) {
        return count($requests) . ' requests, want ' . count($wanted) . ': ' . implode(', ', array_map(static fn ($r) => $r['method'] . ' ' . $r['target'], $requests));
    }
    foreach ($wanted ?? [] as $i => $want) {
        $problem = checkRequest($want, $requests[$i] ?? null, $i);
        if ($problem !== null) {
            return $problem;
        }
    }
    if (array_key_exists('result', $expect)) {
        $value = plain($result);
        if (!holdsSomewhere($expect['result'], $value)) {
            return 'result ' . substr((string) json_encode($value), 0, 300) . ' lacks ' . json_encode($expect['result']);
        }
    }
    foreach ($expect['dates'] ?? [] as $key) {
        $v = findKey($result, $key);
        if (!($v instanceof DateTimeInterface)) {
            return "result $key is " . get_debug_type($v) . ', want a \DateTimeImmutable';
        }
    }
    return null;
}

$plan = json_decode((string) file_get_contents($argv[2]), false, 512, JSON_THROW_ON_ERROR);
$sdkClass = sdkClass($root, $ns);
$ok = 0;
$calls = $plan->calls ?? [];
foreach ($calls as $call) {
    if ($sdkClass === null) {
        $problem = 'the package has no SDK class';
    } else {
        try {
            $problem = runCall($call, $plan, $sdkClass, $base, $ns);
        } catch (Throwable $e) {
            $problem = 'harness: ' . get_class($e) . ': ' . $e->getMessage();
        }
    }
    if ($problem === 'absent') {
        echo "call {$call->name}: absent\n";
    } elseif ($problem !== null) {
        echo "call {$call->name}: FAIL $problem\n";
    } else {
        $ok++;
        echo "call {$call->name}: ok\n";
    }
}
echo 'calls=' . count($calls) . ' calls_ok=' . $ok . "\n";
