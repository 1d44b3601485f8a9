<?php
declare(strict_types=1);
namespace Petstore;
use Petstore\Models\Operations;
use Petstore\Models\Errors;
class Pets
{
    private SDKConfiguration $sdkConfiguration;
    public function __construct(SDKConfiguration $sdkConfig) { $this->sdkConfiguration = $sdkConfig; }
    /**
     * List all pets
     *
     * @param ?int $limit
     * @return Operations\ListPetsResponse
     * @throws Errors\SDKException
     */
    public function listPets(?int $limit = null, ?string $serverURL = null): Operations\ListPetsResponse
    {
        $request = new Operations\ListPetsRequest(limit: $limit);
        $baseUrl = Utils\Utils::templateUrl($serverURL ?? $this->sdkConfiguration->getServerUrl(), $this->sdkConfiguration->getServerDefaults());
        $url = Utils\Utils::generateUrl($baseUrl, '/pets');
        $options = ['http_errors' => false];
        $qp = Utils\Utils::getQueryParams(Operations\ListPetsRequest::class, $request, $urlOverride = null, $this->sdkConfiguration->globals);
        $options = array_merge_recursive($options, $qp);
        $options['headers']['Accept'] = 'application/json';
        $options['headers']['user-agent'] = $this->sdkConfiguration->userAgent;
        $httpResponse = $this->sdkConfiguration->client->request('GET', $url, $options);
        $statusCode = $httpResponse->getStatusCode();
        if ($statusCode == 200) {
            if (Utils\Utils::matchContentType($httpResponse->getHeader('Content-Type')[0] ?? '', "application/json")) {
                $serializer = Utils\JSON::createSerializer();
                $obj = $serializer->deserialize((string)$httpResponse->getBody(), 'array<\Petstore\Models\Shared\Pet>', 'json');
                return new Operations\ListPetsResponse(statusCode: $statusCode, contentType: "application/json", rawResponse: $httpResponse, pets: $obj);
            } else {
                throw new Errors\SDKException('Unknown content type received', $statusCode, $httpResponse->getBody()->getContents(), $httpResponse);
            }
        } elseif ($statusCode >= 400 && $statusCode < 500 || $statusCode >= 500 && $statusCode < 600) {
            throw new Errors\SDKException('API error occurred', $statusCode, $httpResponse->getBody()->getContents(), $httpResponse);
        }
        else { throw new Errors\SDKException('Unknown status code received', $statusCode, $httpResponse->getBody()->getContents(), $httpResponse); }
    }
}
