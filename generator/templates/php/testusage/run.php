<?php

declare(strict_types=1);

// Runs the usage examples (Examples.php) against the SDK that Composer installs from the path
// repository of composer.json: composer install, then php run.php.
require __DIR__ . '/vendor/autoload.php';

Examples::runAll();
