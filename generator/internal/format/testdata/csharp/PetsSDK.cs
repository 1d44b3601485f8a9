namespace Petstore
{
    using System;
    using System.Net.Http;
    using System.Threading.Tasks;
    using Petstore.Models.Requests;
    public interface IPets { Task<ListPetsResponse> ListPetsAsync(int? limit = null); }
    public class Pets: IPets
    {
        private readonly SDKConfig _config;
        public Pets(SDKConfig config) { _config = config; }
        public async Task<ListPetsResponse> ListPetsAsync(int? limit = null)
        {
            var request = new ListPetsRequest() { Limit = limit, };
            var urlString = URLBuilder.Build(_config.GetTemplatedServerUrl(), "/pets", request);
            var httpRequest = new HttpRequestMessage(HttpMethod.Get, urlString);
            httpRequest.Headers.Add("user-agent", _config.UserAgent);
            HttpResponseMessage httpResponse;
            try { httpResponse = await _config.Client.SendAsync(httpRequest); }
            catch (Exception error) { throw new SDKException("API error occurred", 0, error.Message, null, error); }
            int responseStatusCode = (int)httpResponse.StatusCode;
            if (responseStatusCode == 200) { return new ListPetsResponse() { StatusCode = responseStatusCode, RawResponse = httpResponse }; }
            throw new SDKException("Unknown status code received", responseStatusCode, await httpResponse.Content.ReadAsStringAsync(), httpResponse);
        }
    }
}
