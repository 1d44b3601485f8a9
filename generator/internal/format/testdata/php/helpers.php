<?php
namespace Petstore\Utils;
function templateUrl(string $url, array $params): string {
    foreach ($params as $key => $value) { $url = str_replace("{" . $key . "}", (string)$value, $url); }
    return $url;
}
const DEFAULT_SERVERS = ["https://petstore.example.com/v1", "http://localhost:4010", 'https://staging.petstore.example.com/v1'];
$greeting = "Grüße — こんにちは";
?>
