<?php

// A stand-in for the few PHPUnit types the generated tests use, with a runner, for the check only
// (never shipped; Debian's PHPUnit is not among the check's packages): loads a generated package
// through a PSR-4 loader of its composer.json (autoload and autoload-dev) and Debian's
// autoload.php files of Guzzle and PSR-7, calls every public test* method of every TestCase
// class below its tests/ folder, and prints one line per test, "test <class>.<method>: ok" or
// "test <class>.<method>: FAIL <reason>", then "tests=T tests_ok=K".
// Usage: php phpunit.php <package folder>. The tests reach the mock server at TEST_SERVER_URL.

declare(strict_types=1);

namespace PHPUnit\Framework {
    class AssertionFailedError extends \Exception
    {
    }

    abstract class TestCase
    {
        private int $assertions = 0;

        public function addToAssertionCount(int $count): void
        {
            $this->assertions += $count;
        }

        public function numberOfAssertionsPerformed(): int
        {
            return $this->assertions;
        }

        public static function assertTrue(mixed $condition, string $message = ''): void
        {
            if ($condition !== true) {
                throw new AssertionFailedError($message !== '' ? $message : 'failed asserting that the value is true');
            }
        }
    }
}

namespace {
    $root = rtrim($argv[1] ?? '.', '/');
    $composer = json_decode((string) file_get_contents($root . '/composer.json'), true, 512, JSON_THROW_ON_ERROR);
    $prefixes = array_merge($composer['autoload']['psr-4'] ?? [], $composer['autoload-dev']['psr-4'] ?? []);
    // The longest prefix first, as Composer looks them up.
    uksort($prefixes, static fn (string $a, string $b): int => strlen($b) <=> strlen($a) ?: strcmp($a, $b));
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
                    return;
                }
            }
        }
    });

    $files = glob($root . '/tests/*Test.php') ?: [];
    sort($files);
    foreach ($files as $file) {
        require_once $file;
    }
    $classes = array_values(array_filter(get_declared_classes(), static function (string $c): bool {
        $r = new ReflectionClass($c);
        return !$r->isAbstract() && $r->isSubclassOf(\PHPUnit\Framework\TestCase::class);
    }));
    sort($classes);
    $tests = 0;
    $ok = 0;
    foreach ($classes as $class) {
        $methods = array_filter((new ReflectionClass($class))->getMethods(ReflectionMethod::IS_PUBLIC),
            static fn (ReflectionMethod $m): bool => !$m->isStatic() && str_starts_with($m->getName(), 'test'));
        usort($methods, static fn ($a, $b): int => strcmp($a->getName(), $b->getName()));
        foreach ($methods as $method) {
            $tests++;
            $short = substr($class, (int) strrpos($class, '\\') + 1);
            $name = $short . '.' . $method->getName();
            try {
                $case = new $class();
                $case->{$method->getName()}();
                if ($case->numberOfAssertionsPerformed() === 0) {
                    throw new \PHPUnit\Framework\AssertionFailedError('the test asserted nothing');
                }
                $ok++;
                echo "test $name: ok\n";
            } catch (\Throwable $e) {
                $message = str_replace(["\r", "\n"], ' ', get_class($e) . ': ' . $e->getMessage());
                echo "test $name: FAIL " . substr($message, 0, 300) . "\n";
            }
        }
    }
    echo 'tests=' . $tests . ' tests_ok=' . $ok . "\n";
}
