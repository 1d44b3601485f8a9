<?php

// Loads every class, interface and enum of a generated PHP package through an autoloader, so that
// PHP checks each file's declarations, inheritance and signatures: a PSR-4 loader of the package's
// src/ (its namespace from composer.json) and Debian's autoload.php files of Guzzle and PSR-7.
// Usage: php load.php <package folder>. Prints "loaded=N of M" and each failure.

declare(strict_types=1);

$root = $argv[1] ?? '.';
$composer = json_decode((string) file_get_contents($root . '/composer.json'), true, 512, JSON_THROW_ON_ERROR);
$prefixes = $composer['autoload']['psr-4'] ?? [];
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
            return;
        }
    }
});
$files = [];
foreach ($prefixes as $prefix => $dir) {
    $it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($root . '/' . $dir, FilesystemIterator::SKIP_DOTS));
    foreach ($it as $f) {
        $path = $f->getPathname();
        if (str_ends_with($path, '.php')) {
            $rel = substr($path, strlen($root . '/' . rtrim($dir, '/')) + 1, -4);
            $files[$prefix . str_replace('/', '\\', $rel)] = $path;
        }
    }
}
ksort($files);
$loaded = 0;
foreach ($files as $class => $path) {
    try {
        if (class_exists($class) || interface_exists($class) || enum_exists($class) || trait_exists($class)) {
            $loaded++;
        } else {
            echo "not declared: $class ($path)\n";
        }
    } catch (\Throwable $e) {
        echo "FAIL $class: " . get_class($e) . ': ' . $e->getMessage() . "\n";
    }
}
echo 'loaded=' . $loaded . ' of ' . count($files) . "\n";
